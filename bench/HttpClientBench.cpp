// HttpClient fetching one JSON address over and over with a fixed number
// of requests in flight, every reply parsed and delivered on the main loop
// as the app gets it. bench/http_client_vs_curl.sh runs it against curl on
// the same nginx in the same run:
//   bench_HttpClientBench --url URL [--requests N] [--inflight K] [--curl | --curl-parse | --curl-nlohmann]
// prints "<requests per second> <failures>". With --curl the same fetches
// are made by bare libcurl (one multi handle on this thread, the bodies
// dropped): what curl itself does, without its command line's own costs.
// With --curl-parse libcurl keeps each body and reads it with the client's
// own JSON reader: the client's cost beyond the parse is the difference;
// --curl-nlohmann reads it with nlohmann's parser instead, for comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>
#include <string>
#include <unistd.h>

#include <curl/curl.h>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Json.hpp"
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

size_t dropBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t keepBody(char* data, size_t size, size_t count, void* body) {
    auto& text = *static_cast<std::string*>(body);
    std::size_t wanted = text.size() + size * count + platform::json::kPadding;
    if (text.capacity() < wanted) text.reserve(std::max(wanted, text.capacity() * 2));
    text.append(data, size * count);
    return size * count;
}

enum class Parse { None, AppReader, Nlohmann };

int runCurl(const std::string& url, int requests, int inflight, Parse parser) {
    const bool parse = parser != Parse::None;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    int started = 0, done = 0, failures = 0;
    std::size_t keys = 0;
    std::vector<std::unique_ptr<std::string>> bodies;
    auto add = [&](CURL* easy) {
        if (!easy) {
            easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, parse ? &keepBody : &dropBody);
            if (parse) {
                bodies.push_back(std::make_unique<std::string>());
                curl_easy_setopt(easy, CURLOPT_WRITEDATA, bodies.back().get());
                curl_easy_setopt(easy, CURLOPT_PRIVATE, bodies.back().get());
            }
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        }
        ++started;
        curl_multi_add_handle(multi, easy);
    };
    auto runUntil = [&](int target) {
        while (done < target) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                if (msg->data.result != CURLE_OK || status != 200) ++failures;
                char* body = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &body);
                if (parse && body) {
                    auto& text = *reinterpret_cast<std::string*>(body);
                    auto reply = parser == Parse::AppReader ? platform::json::parse(text, text.capacity())
                                                            : nlohmann::json::parse(text, nullptr, false);
                    if (!reply.is_object()) ++failures;
                    keys += reply.size();
                    text.clear();
                }
                ++done;
                curl_multi_remove_handle(multi, easy);
                if (started < requests) add(easy);
                else curl_easy_cleanup(easy);
            }
            if (done < target) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    };
    requests += 1;
    add(nullptr);  // one warm-up request opens the first connection
    runUntil(1);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < inflight && started < requests; ++i) add(nullptr);
    runUntil(requests);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.0f %d\n", (done - 1) / seconds, failures);
    curl_multi_cleanup(multi);
    return parse && keys == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url;
    int requests = 10000, inflight = 1;
    bool bareCurl = false;
    Parse curlParse = Parse::None;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--curl" || arg == "--curl-parse" || arg == "--curl-nlohmann") {
            bareCurl = true;
            curlParse = arg == "--curl" ? Parse::None : arg == "--curl-parse" ? Parse::AppReader : Parse::Nlohmann;
            continue;
        }
        if (i + 1 == argc) break;
        if (std::strcmp(argv[i], "--url") == 0) url = argv[++i];
        else if (std::strcmp(argv[i], "--requests") == 0) requests = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--inflight") == 0) inflight = std::atoi(argv[++i]);
    }
    if (url.empty() || requests < 1 || inflight < 1) {
        std::cerr << "usage: bench_HttpClientBench --url URL [--requests N] [--inflight K] [--curl | --curl-parse | --curl-nlohmann]\n";
        return 2;
    }
    return bareCurl ? runCurl(url, requests, inflight, curlParse) : run(url, requests, inflight);
}
