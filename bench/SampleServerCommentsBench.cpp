// The sample server's comment reply for one video holding 1,000, 5,000 and
// 10,000 comments (a fresh server on 127.0.0.1 for each size, one kept-
// alive connection); bench/sample_server_comments.sh runs each size in its
// own process, rounds alternating. Target: 10,000 comments at most 12x the time of
// 1,000, i.e. the reply is built in time linear in its size.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "SampleServerRun.hpp"

namespace {

std::string comments(int count) {
    nlohmann::json list = nlohmann::json::array();
    const char* uids[] = {"800001", "800002", "800003", "800004", "900001"};  // the last has no account
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"id", std::to_string(i)},
                        {"video_id", "101"},
                        {"match_id", "0"},
                        {"uid", uids[i % 5]},
                        {"comment", "第" + std::to_string(i) + "条：这球进得漂亮"},
                        {"created_at", std::to_string(1765670497 + i)}});
    }
    return list.dump();
}

void BM_CommentReply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    benchsupport::SampleServerRun run({{"comments.json", comments(count)}});
    const std::string path = "/index.php?c=zvnoFour&a=videoComment&video_id=101&page=1";
    std::size_t bytes = run.get(path).size();
    if (bytes == 0) state.SkipWithError("no reply");
    for (auto _ : state) {
        if (run.get(path).size() != bytes) state.SkipWithError("the reply changed");
    }
    state.counters["reply_KiB"] = double(bytes) / 1024;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_CommentReply)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
