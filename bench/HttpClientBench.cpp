// HttpClient fetching one JSON address over and over with a fixed number
// of requests in flight, every reply parsed and delivered on the main loop
// as the app gets it. bench/http_client_vs_curl.sh runs it against curl on
// the same nginx in the same run:
//   bench_HttpClientBench --url URL [--requests N] [--inflight K]
// prints "<requests per second> <failures>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpClient.hpp"

namespace {

int run(const std::string& url, int requests, int inflight) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("matchday-clientbench-" + std::to_string(::getpid()));
    platform::Environment env = platform::Environment::defaults();
    env.home = home;
    platform::Environment::install(env);

    auto& loop = platform::RunLoop::main();
    platform::HttpClient client("", 30);
    int started = 0, done = 0, failures = 0;
    bool chaining = false;
    std::size_t keys = 0;
    std::function<void()> next = [&] {
        ++started;
        client.GET(
            url, {},
            [&](const platform::RequestOperation&, const nlohmann::json& reply) {
                keys += reply.size();  // what a caller reads at the least
                ++done;
                if (chaining && started < requests) next();
            },
            [&](const platform::RequestOperation&, const platform::Error& error) {
                if (failures++ == 0) std::cerr << error.description << "\n";
                ++done;
                if (chaining && started < requests) next();
            });
    };
    // One warm-up request opens the first connection.
    requests += 1;
    next();
    loop.runUntil([&] { return done == 1; }, 30);
    chaining = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < inflight && started < requests; ++i) next();
    loop.runUntil([&] { return done == requests; }, 600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.0f %d\n", (done - 1) / seconds, failures + (requests - done));
    platform::shared::resetAll();
    fs::remove_all(home);
    return keys > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url;
    int requests = 10000, inflight = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--url") == 0) url = argv[i + 1];
        else if (std::strcmp(argv[i], "--requests") == 0) requests = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--inflight") == 0) inflight = std::atoi(argv[i + 1]);
    }
    if (url.empty() || requests < 1 || inflight < 1) {
        std::cerr << "usage: bench_HttpClientBench --url URL [--requests N] [--inflight K]\n";
        return 2;
    }
    return run(url, requests, inflight);
}
