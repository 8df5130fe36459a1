// End-to-end time of an HLS download through VideoDownloadManager (the
// playlist action, the folder set-up, 200 segments of 1 MiB strictly one at
// a time with a database write after each) against one curl process
// fetching the same 200 addresses in sequence over one kept-alive
// connection, in the same run.
//
// The manager runs in this process; bench/hls_manager_vs_curl.sh measures
// the app's own download, a process per download, instead.
// Segments: DOWNLOAD_BENCH_BASE_URL (serving seg/0.ts .. seg/199.ts), else the project's own HttpServer in
// this process. The playlist action is answered by a small JSON origin here.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/store/DatabaseManager.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpServer.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kSegments = 200;

// Holds the segment origin and a small HTTP server for the playlist action. The Environment's API
// address is pointed at that server.
struct Fixture {
    fs::path dir;
    std::string segmentBase;  // ends with "/"
    platform::HttpServer segments;
    httplib::Server api;
    std::thread apiThread;
    std::string playlistReply;

    Fixture() {
        dir = fs::temp_directory_path() / ("matchday-hlsbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        if (const char* base = std::getenv("DOWNLOAD_BENCH_BASE_URL"); base && *base) {
            segmentBase = base;
            if (segmentBase.back() != '/') segmentBase += "/";
        } else {
            fs::create_directories(dir / "www" / "seg");
            std::string bytes(kMiB, '\0');
            // Every 4096th byte is set from its page index, so all 200 segments have the same
            // content.
            for (std::size_t j = 0; j < bytes.size(); j += 4096) bytes[j] = char(j / 4096);
            for (int i = 0; i < kSegments; ++i) {
                std::ofstream(dir / "www" / "seg" / (std::to_string(i) + ".ts"), std::ios::binary) << bytes;
            }
            segments.setDocumentRoot(dir / "www");
            segments.start();
            segmentBase = "http://127.0.0.1:" + std::to_string(segments.listeningPort()) + "/";
        }
        // The data array holds absolute segment addresses, while the playlist lists relative
        // names, each with a 10-second duration.
        nlohmann::json urls = nlohmann::json::array();
        std::string m3u8 = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
        for (int i = 0; i < kSegments; ++i) {
            urls.push_back(segmentBase + "seg/" + std::to_string(i) + ".ts");
            m3u8 += "#EXTINF:10,\n" + std::to_string(i) + ".ts\n";
        }
        m3u8 += "#EXT-X-ENDLIST\n";
        // The reply's status is the string "200", not a number.
        playlistReply = nlohmann::json{{"status", "200"}, {"data", urls}, {"m3u8", m3u8}}.dump();
        // Every GET to /index.php gets the same reply, whatever its query.
        api.Get("/index.php", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(playlistReply, "application/json");
        });
        // Binding first yields the port. Listening then runs on its own thread, and the loop below
        // waits until the server runs, so the first request is not refused.
        int port = api.bind_to_any_port("127.0.0.1");
        apiThread = std::thread([this] { api.listen_after_bind(); });
        while (!api.is_running()) std::this_thread::yield();

        // Installed only once the port is known, since the API address depends on it.
        platform::Environment env;
        env.home = dir / "home";
        env.bundle = platform::Environment::defaultBundle();
        env.apiBaseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
        platform::Environment::install(env);
    }
    // stop() comes before join(), otherwise listen_after_bind would never return.
    ~Fixture() {
        api.stop();
        apiThread.join();
        segments.stop();
        fs::remove_all(dir);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Manager_Hls200Segments(benchmark::State& state) {
    // Called for its side effect, so the fixture is built before the timed loop.
    fixture();  // the segments and the playlist origin
    auto& manager = VideoDownloadManager::sharedManager();
    auto& db = DatabaseManager::sharedDatabaseManager();
    int run = 0;
    for (auto _ : state) {
        // A fresh id each iteration gives every download its own database record.
        std::string id = "bench-" + std::to_string(run++);
        DownloadModel model;
        model.setVideo_id(id);
        // The .invalid top-level domain is reserved and never resolves.
        model.setDownload_url("http://example.invalid/" + id + "/index.m3u8");
        model.setType(DownloadTypeHLS);
        db.insertDataForModel(model);
        std::string status;
        // Copies the end notification's "status" entry into the local; the wait below ends when it
        // is non-empty or after 600 seconds.
        auto observer = platform::NotificationCenter::defaultCenter().addObserver(
            VideoDownloadManager::kEndNotification, [&](const platform::Notification& n) {
                auto it = n.userInfo.find("status");
                if (it != n.userInfo.end()) status = it->second.stringValue();
            });
        manager.addTaskWithVideoId(id);
        platform::RunLoop::main().runUntil([&] { return !status.empty(); }, 600);
        // Removed each iteration because the handler refers to this iteration's local string.
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
        // Any status other than "success", including a time-out, marks the run as failed.
        if (status != "success") state.SkipWithError("download did not finish");
        // Cancelling the finished task is kept out of the timed region.
        state.PauseTiming();
        manager.cancelTaskWithVideoId(id);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kSegments * kMiB));
}

void BM_CurlProcess_Hls200Segments(benchmark::State& state) {
    auto& f = fixture();
    auto config = f.dir / "curl-segments.cfg";
    {
        std::ofstream out(config);
        for (int i = 0; i < kSegments; ++i) {
            out << "url = \"" << f.segmentBase << "seg/" << i << ".ts\"\n"
                << "output = \"" << (f.dir / "out" / "curl-seg" / (std::to_string(i) + ".ts")).string() << "\"\n";
        }
    }
    std::string command = "curl -s -f -K '" + config.string() + "'";
    for (auto _ : state) {
        // Resetting the output folder is kept out of timing, so only the curl process is measured.
        state.PauseTiming();
        fs::remove_all(f.dir / "out" / "curl-seg");
        fs::create_directories(f.dir / "out" / "curl-seg");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kSegments * kMiB));
}

}  // namespace

// Both run five iterations on wall time, since the work happens on other threads and in another
// process.
BENCHMARK(BM_CurlProcess_Hls200Segments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Manager_Hls200Segments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
