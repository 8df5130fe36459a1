// HttpServer serving 1 MiB segments to 4 kept-alive connections
// (requests per second) and one 200 MiB file (peak memory of the serving
// process). bench/http_server_vs_nginx.sh runs wrk against this server and
// against nginx in the same run, using the serving mode:
//   bench_HttpServerBench --serve <document root>
// which prints the port and serves until SIGINT or SIGTERM.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/net/HttpServer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
// Number of 1 MiB segment files the first benchmark cycles through.
constexpr int kSegments = 200;

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Writes mib copies of one 1 MiB chunk, so 200 gives the 200 MiB file.
void writeBytes(const fs::path& path, std::size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(kMiB, 'x');
    for (std::size_t i = 0; i < mib; ++i) out.write(chunk.data(), std::streamsize(chunk.size()));
}

// Per-process directory, cleared first in case one was left behind under the same pid. Every file
// is written before the server starts, and the destructor stops the server before deleting them.
struct Fixture {
    fs::path dir;
    platform::HttpServer server;
    Fixture() {
        dir = fs::temp_directory_path() / ("matchday-srvbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "seg");
        writeBytes(dir / "big.bin", 200);
        for (int i = 0; i < kSegments; ++i) writeBytes(dir / "seg" / (std::to_string(i) + ".ts"), 1);
        server.setDocumentRoot(dir);
        server.start();
    }
    ~Fixture() {
        server.stop();
        fs::remove_all(dir);
    }
};

// Built by whichever benchmark calls first; the static's initialisation is thread-safe, so the
// four threads share one server and one set of files.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_HttpServer_1MiBSegments(benchmark::State& state) {
    auto& f = fixture();
    httplib::Client client("127.0.0.1", f.server.listeningPort());
    client.set_keep_alive(true);
    // Each thread starts at its own index, so thread 2 asks for 2, 3, 4 … wrapping after 199. Each
    // thread's own kept-alive client makes four connections in all, and bodies are counted and
    // dropped as they arrive.
    int i = state.thread_index();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto path = "/seg/" + std::to_string(i++ % kSegments) + ".ts";
        auto res = client.Get(path.c_str(), [&](const char*, std::size_t n) {
            bytes += n;
            return true;
        });
        if (!res || res->status != 200) state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_HttpServer_200MiBFile(benchmark::State& state) {
    auto& f = fixture();
    httplib::Client client("127.0.0.1", f.server.listeningPort());
    for (auto _ : state) {
        std::size_t bytes = 0;
        auto res = client.Get("/big.bin", [&](const char*, std::size_t n) {
            bytes += n;
            return true;
        });
        // bytes restarts each iteration, so a short 200 MiB transfer is caught.
        if (!res || res->status != 200 || bytes != 200 * kMiB) state.SkipWithError("request failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * 200 * kMiB));
    state.counters["peak_rss_MiB"] = peakRssMiB();  // server and client share this process
}

// Real time, since the threads mostly wait on sockets; the big file runs a fixed five times.
BENCHMARK(BM_HttpServer_1MiBSegments)->Threads(4)->UseRealTime()->MinTime(3);
BENCHMARK(BM_HttpServer_200MiBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int serve(const char* root) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server starts so its threads inherit the mask and the two signals reach
    // only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit the mask
    platform::HttpServer server;
    server.setDocumentRoot(root);
    platform::Error error;
    if (!server.start(&error)) {
        std::cerr << error.description << "\n";
        return 1;
    }
    // endl flushes, so a script reading stdout gets the port at once.
    std::cout << server.listeningPort() << std::endl;
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "peak_rss_MiB " << double(usage.ru_maxrss) / 1024.0 << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly --serve and a root selects serving; any other command line goes to the benchmark
    // library.
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return serve(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
