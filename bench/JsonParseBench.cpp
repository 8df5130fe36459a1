// The app's JSON reader (simdjson building nlohmann values) against
// nlohmann's own parser, on the same bytes: the sample server's 10 KB
// category list. Target: at least 5x nlohmann.
//   bench_JsonParseBench [--benchmark_repetitions=5 ...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleServerRun.hpp"
#include "platform/foundation/Json.hpp"

namespace {

const std::string& listReply() {
    static const std::string text = [] {
        benchsupport::SampleServerRun run;
        std::string body = run.get("/index.php?c=zvnoFour&a=indexVideo&type=cat");
        // Both readers must agree, or the comparison means nothing.
        auto ours = platform::json::parse(body);
        auto theirs = nlohmann::json::parse(body, nullptr, false);
        if (body.empty() || ours.is_discarded() || ours != theirs || ours.dump() != theirs.dump()) {
            std::fprintf(stderr, "the list reply is missing or the readers disagree\n");
            std::exit(1);
        }
        std::fprintf(stderr, "list reply: %zu bytes\n", body.size());
        return body;
    }();
    return text;
}

// The value is destroyed in the timed loop, as a caller that drops it at
// once does. Freeing a value's thousand or so heap blocks costs about as
// much as simdjson's reading builds them; that part is nlohmann's value
// type, the same for both readers.
template <class Read>
void parseAndDestroy(benchmark::State& state, Read read) {
    const std::string& text = listReply();
    for (auto _ : state) benchmark::DoNotOptimize(read(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

nlohmann::json nlohmannRead(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }
// A text without room past its end: the reader copies it first.
nlohmann::json appRead(const std::string& text) { return platform::json::parse(text); }
// As the HTTP client hands a reply over (room past its end): read where it lies.
nlohmann::json appReadPadded(const std::string& text) { return platform::json::parse(text, text.capacity()); }

const std::string& paddedReply() {
    static const std::string text = [] {
        std::string t = listReply();
        t.reserve(t.size() + platform::json::kPadding);
        return t;
    }();
    return text;
}

void BM_Nlohmann_ParseAndDestroy(benchmark::State& s) { parseAndDestroy(s, nlohmannRead); }
void BM_AppReader_ParseAndDestroy(benchmark::State& s) { parseAndDestroy(s, appRead); }
void BM_AppReaderPadded_ParseAndDestroy(benchmark::State& s) {
    parseAndDestroy(s, [](const std::string&) { return appReadPadded(paddedReply()); });
}
BENCHMARK(BM_Nlohmann_ParseAndDestroy);
BENCHMARK(BM_AppReader_ParseAndDestroy);
BENCHMARK(BM_AppReaderPadded_ParseAndDestroy);

}  // namespace

BENCHMARK_MAIN();
