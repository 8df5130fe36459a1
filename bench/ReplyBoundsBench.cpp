// What outside replies make the app build, by hand under /usr/bin/time -v
// (release): one scenario per run, its reply served on 127.0.0.1.
//   bench_ReplyBoundsBench related 165000   a video page's related list
//   bench_ReplyBoundsBench comments 110000  a video page's comments
//   bench_ReplyBoundsBench segments 900000  an HLS download's playlist reply
//   bench_ReplyBoundsBench player 2000000   a playlist of that many segments in the player
// Prints the time the app took to settle, the longest stall of the main
// loop meanwhile, and the peak resident size.
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/AppDelegate.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/Tools.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"
#include "playback/VideoDetailViewController.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Each related entry carries only an id, an address and a title, so the reply's size grows with n
// alone.
std::string relatedReply(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i);
        list.push_back({{"id", id}, {"video_url", "http://127.0.0.1/v/" + id}, {"video_title", "相关视频" + id}});
    }
    return json{{"status", "200"}, {"data", list}}.dump();
}

// Comment ids start at 1, each with a nested user object.
std::string commentReply(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i + 1);
        list.push_back({{"id", id}, {"video_id", "1"}, {"comment", "评论" + id}, {"user", {{"nickname", "球迷"}}}});
    }
    return json{{"status", "200"}, {"data", list}}.dump();
}

// Every segment address points back to this server's /s/ path, which answers 404, so a download
// sees the list but fetches nothing.
std::string segmentReply(std::size_t n, int port) {
    json list = json::array();
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/s/";
    for (std::size_t i = 0; i < n; ++i) list.push_back(base + std::to_string(i) + ".ts");
    return json{{"status", "200"}, {"data", list}, {"m3u8", "#EXTM3U\n"}}.dump();
}

// For n = 2 the text is the header, "#EXTINF:2.0,\n0.ts\n#EXTINF:2.0,\n1.ts\n" and the end tag,
// one 2-second entry per segment.
std::string longPlaylist(std::size_t n) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (std::size_t i = 0; i < n; ++i) text += "#EXTINF:2.0,\n" + std::to_string(i) + ".ts\n";
    return text + "#EXT-X-ENDLIST\n";
}

// On Linux ru_maxrss is in kilobytes; the caller divides by 1024 for MiB.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s related|comments|segments|player COUNT\n", argv[0]);
        return 2;
    }
    const std::string scenario = argv[1];
    // std::stoul throws on a non-numeric count, ending the program before anything is set up.
    const std::size_t count = std::stoul(argv[2]);

    fs::path dir = fs::temp_directory_path() / ("matchday-replybounds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    httplib::Server server;
    std::string body;
    // Bound before the bodies are built because segmentReply embeds the port; an unknown scenario
    // leaves body empty.
    int port = server.bind_to_any_port("127.0.0.1");
    if (scenario == "related") body = relatedReply(count);
    if (scenario == "comments") body = commentReply(count);
    if (scenario == "segments") body = segmentReply(count, port);
    if (scenario == "player") body = longPlaylist(count);
    std::fprintf(stderr, "reply: %.1f MiB\n", double(body.size()) / (1024 * 1024));
    // Only the request the scenario is about gets the large body; every other API request gets an
    // empty list, so it stays small.
    server.Get("/index.php", [&](const httplib::Request& req, httplib::Response& res) {
        std::string a = req.get_param_value("a");
        bool mine = (scenario == "related" && a == "relatedVideo") || (scenario == "comments" && a == "videoComment") ||
                    (scenario == "segments" && a == "parseM3u8");
        res.set_content(mine ? body : R"({"status":"200","data":[]})", "application/json");
    });
    // Both the segments download and the player scenario fetch this address.
    server.Get("/index.m3u8", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/vnd.apple.mpegurl");
    });
    server.Get(R"(/s/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    std::thread serving([&] { server.listen_after_bind(); });  // the bound socket queues what comes first
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    platform::Environment env;
    env.home = dir / "home";
    env.bundle = platform::Environment::defaultBundle();
    env.apiBaseUrl = base;
    platform::Environment::install(env);
    AppDelegate::loadMainStoryboard();
    AppConfig::sharedInstance().setValue(platform::Value(false), "AutomaticPlay");
    auto nav = platform::ui::NavigationController::withRoot(std::make_shared<platform::ui::ViewController>());
    platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);

    // The longest gap between turns of a 10 ms timer: how long the main loop stood.
    auto& loop = platform::RunLoop::main();
    // A loop busy for 1.2 s between ticks records a gap of about 1.2 s, against 0.01 s when idle.
    auto last = Clock::now();
    double stall = 0;
    auto ticker = loop.every(0.01, [&] {
        auto now = Clock::now();
        stall = std::max(stall, std::chrono::duration<double>(now - last).count());
        last = now;
    });

    const auto started = Clock::now();
    bool settled = false;
    std::shared_ptr<VideoDetailViewController> page;
    std::shared_ptr<platform::media::MoviePlayer> player;
    if (scenario == "related" || scenario == "comments") {
        page = std::dynamic_pointer_cast<VideoDetailViewController>(Tools::setVideoPlayControllerWithVideoId("1", "", ""));
        page->type = 8;
        nav->pushViewController(page, false);
        // Related waits for more than one entry, comments for any response data; runUntil gives up
        // after 120 s and reports whether the condition held.
        settled = loop.runUntil(
            [&] { return scenario == "related" ? page->recommendArray().size() > 1 : !page->responseData.empty(); },
            120);
        // The condition is never true, so the loop always runs the full half second, and that time
        // counts in seconds.
        loop.runUntil([] { return false; }, 0.5);  // the buttons and rows that follow
    } else if (scenario == "segments") {
        // The record is stored under "hls" before the task with that id is added.
        DownloadModel record;
        record.setVideo_id("hls");
        record.setDownload_url(base + "index.m3u8");
        record.setType(DownloadTypeHLS);
        DatabaseManager::sharedDatabaseManager().insertDataForModel(record);
        auto& manager = VideoDownloadManager::sharedManager();
        manager.addTaskWithVideoId("hls");
        // Settles once the task is gone, running or ended.
        settled = loop.runUntil(
            [&] {
                auto task = manager.taskWithVideoId("hls");
                return !task || task->phase == DownloadTask::Phase::Running || task->phase == DownloadTask::Phase::Ended;
            },
            120);
        manager.pauseTaskWithVideoId("hls");
    } else if (scenario == "player") {
        player = platform::media::MoviePlayer::create();
        player->setContentURL(base + "index.m3u8");
        player->prepareToPlay();
        // Any load state other than 0, or an error, counts as settled.
        settled = loop.runUntil([&] { return player->error() || player->loadState() != 0; }, 60);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%s %zu: %s after %.2f s, longest main-loop stall %.2f s, peak RSS %.1f MiB%s\n", scenario.c_str(),
                count, settled ? "settled" : "NOT settled", seconds, stall, double(peakKiB()) / 1024,
                player && player->error() ? (" (player: " + player->error()->description + ")").c_str() : "");
    // The ticker stops first so it records no gap during teardown; the server stops before its
    // thread is joined.
    ticker->invalidate();
    player.reset();
    page.reset();
    nav.reset();
    server.stop();
    serving.join();
    std::error_code ec;
    fs::remove_all(dir, ec);
    // std::_Exit does not flush stdio buffers, so the result line is flushed here first.
    std::fflush(stdout);
    std::_Exit(0);  // shared instances are not torn down for a measurement
}
