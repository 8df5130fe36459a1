// Download throughput and memory of DownloadOperation against curl on the
// same files in the same run: one 200 MiB file, and 200 segments of 1 MiB
// fetched strictly one at a time (as the download manager runs an HLS
// batch) against one curl process fetching the same addresses over one
// kept-alive connection.
//
// Origin: DOWNLOAD_BENCH_BASE_URL (e.g. nginx from bench/download_vs_curl.sh,
// serving big.bin and seg/0.ts .. seg/199.ts), else the project's own
// HttpServer in this process over generated files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/BatchOperations.hpp"
#include "platform/net/DownloadOperation.hpp"
#include "platform/net/HttpServer.hpp"

namespace {

namespace fs = std::filesystem;
using platform::DownloadOperation;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBigFileMiB = 200;
constexpr int kSegments = 200;

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB; it is the process's peak so
// far, which includes every benchmark that ran before.
double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Writes mib blocks of 1 MiB; the first byte of each 4096-byte page is set from the block and page
// index, so blocks differ. For block 1, the page at offset 8192 gets char(3); the rest stays zero.
void writeBytes(const fs::path& path, std::size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(kMiB, '\0');
    for (std::size_t i = 0; i < mib; ++i) {
        for (std::size_t j = 0; j < chunk.size(); j += 4096) chunk[j] = char(i + j / 4096);
        out.write(chunk.data(), std::streamsize(chunk.size()));
    }
}

// One instance serves all benchmarks: it installs an Environment whose home is under the temporary
// folder, then either uses an outside origin or serves generated files itself.
struct Fixture {
    fs::path dir;
    std::string baseUrl;  // ends with "/"
    platform::HttpServer server;

    Fixture() {
        dir = fs::temp_directory_path() / ("matchday-dlbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        platform::Environment env;
        env.home = dir / "home";
        env.bundle = platform::Environment::defaultBundle();
        platform::Environment::install(env);
        // With an outside origin nothing is generated and the server is not started; a trailing
        // slash is added so "big.bin" and "seg/..." can be appended.
        if (const char* base = std::getenv("DOWNLOAD_BENCH_BASE_URL"); base && *base) {
            baseUrl = base;
            if (baseUrl.back() != '/') baseUrl += "/";
            return;
        }
        fs::create_directories(dir / "www" / "seg");
        writeBytes(dir / "www" / "big.bin", kBigFileMiB);
        for (int i = 0; i < kSegments; ++i) writeBytes(dir / "www" / "seg" / (std::to_string(i) + ".ts"), 1);
        server.setDocumentRoot(dir / "www");
        server.start();
        // The port is read after start(), so the address names the port the server listens on.
        baseUrl = "http://127.0.0.1:" + std::to_string(server.listeningPort()) + "/";
    }
    ~Fixture() {
        server.stop();
        fs::remove_all(dir);
    }
};

// A function-local static: the files are generated once, when the first benchmark asks for it
// before its timed loop, and removed at process exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs the main run loop until either completion callback sets ended, or for at most 600 seconds;
// only the success callback sets ok, so a time-out also returns false.
bool runOne(const std::shared_ptr<DownloadOperation>& op) {
    bool ended = false, ok = false;
    op->setCompletion([&](DownloadOperation&, const platform::HttpHeaders&) { ended = ok = true; },
                      [&](DownloadOperation&, const platform::Error&) { ended = true; });
    op->start();
    platform::RunLoop::main().runUntil([&] { return ended; }, 600);
    return ok;
}

void BM_DownloadOperation_200MiB(benchmark::State& state) {
    auto& f = fixture();
    auto target = f.dir / "out" / "big.bin";
    for (auto _ : state) {
        // The earlier copy is removed so each iteration downloads the whole file.
        fs::remove(target);
        auto op = DownloadOperation::create({f.baseUrl + "big.bin", 3600, {}}, target, false);
        if (!runOne(op)) state.SkipWithError("download failed");
    }
    // Five iterations of 200 MiB each give 1000 MiB as the processed byte count.
    state.SetBytesProcessed(std::int64_t(state.iterations() * kBigFileMiB * kMiB));
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_CurlProcess_200MiB(benchmark::State& state) {
    auto& f = fixture();
    auto target = f.dir / "out" / "curl-big.bin";
    // -f makes curl exit non-zero on an HTTP error status, which std::system returns.
    std::string command = "curl -s -f -o '" + target.string() + "' '" + f.baseUrl + "big.bin'";
    for (auto _ : state) {
        fs::remove(target);
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kBigFileMiB * kMiB));
}

// The manager's way: a batch whose progress callback starts the next one.
void BM_DownloadOperation_200Segments(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // A fresh output folder each iteration; this work falls inside the timed region.
        fs::remove_all(f.dir / "out" / "seg");
        fs::create_directories(f.dir / "out" / "seg");
        platform::BatchOperations::Operations ops;
        for (int i = 0; i < kSegments; ++i) {
            auto name = std::to_string(i) + ".ts";
            ops.push_back(DownloadOperation::create({f.baseUrl + "seg/" + name, 3600, {}}, f.dir / "out" / "seg" / name, true));
        }
        bool done = false;
        std::size_t failed = 0;
        // Only failures are counted; the success callback is left null.
        for (auto& op : ops) op->setCompletion(nullptr, [&](DownloadOperation&, const platform::Error&) { ++failed; });
        // The progress callback gets how many have ended: after segment 0 ends, ended is 1 and
        // ops[1] starts, so only one download is in flight. At 200 of 200 it sets done. The
        // returned value is kept for the whole wait.
        auto closing = platform::BatchOperations::batchOfOperations(ops, [&](std::size_t ended, std::size_t total) {
            if (ended < total) ops[ended]->start();
            else done = true;
        }, nullptr);
        // The chain needs its first download started by hand.
        ops[0]->start();
        platform::RunLoop::main().runUntil([&] { return done; }, 600);
        if (!done || failed) state.SkipWithError("segments failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kSegments * kMiB));
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_CurlProcess_200Segments(benchmark::State& state) {
    auto& f = fixture();
    auto config = f.dir / "curl-segments.cfg";
    {
        std::ofstream out(config);
        for (int i = 0; i < kSegments; ++i) {
            auto name = std::to_string(i) + ".ts";
            out << "url = \"" << f.baseUrl << "seg/" << name << "\"\n"
                << "output = \"" << (f.dir / "out" / "curl-seg" / name).string() << "\"\n";
        }
    }
    std::string command = "curl -s -f -K '" + config.string() + "'";
    for (auto _ : state) {
        fs::remove_all(f.dir / "out" / "curl-seg");
        fs::create_directories(f.dir / "out" / "curl-seg");
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kSegments * kMiB));
}

// Wall time is measured because curl runs in another process, whose CPU time this process's clock
// would miss.
BENCHMARK(BM_CurlProcess_200MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadOperation_200MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlProcess_200Segments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadOperation_200Segments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
