// The video page's main road: from opening the page to its player holding
// the stream address, for a 1 MiB video web page served on 127.0.0.1,
// against curl (libcurl, a fresh handle each time) fetching the same page
// in the same run, and against curl's fetch plus the page parse alone.
// Also the memory of opening and leaving pages: resident
// size after 100 pages against after the first 10. The page's API requests
// (comments, related videos) go to a sample server of its own on a free
// port. bench/video_page_vs_curl.sh runs each case in its own process,
// rounds alternating.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/AppDelegate.hpp"
#include "core/store/AppConfig.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpServer.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/HtmlDocument.hpp"
#include "playback/VideoDetailViewController.hpp"
#include "SampleServerRun.hpp"

namespace {

namespace fs = std::filesystem;
using platform::RunLoop;

constexpr std::size_t kPageBytes = 1024 * 1024;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Fixture {
    fs::path dir;
    benchsupport::SampleServerRun api;
    platform::HttpServer server;
    std::string pageUrl;
    std::shared_ptr<platform::ui::NavigationController> nav;

    Fixture() {
        dir = fs::temp_directory_path() / ("matchday-pagebench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "www");
        platform::Environment env;
        env.home = dir / "home";
        env.bundle = platform::Environment::defaultBundle();
        env.apiBaseUrl = api.base() + "/";
        platform::Environment::install(env);
        // A realistic page: much markup before the player, the video element last.
        std::ofstream page(dir / "www" / "video.html", std::ios::binary);
        page << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>比赛集锦</title></head><body>\n";
        std::size_t written = 0;
        for (int i = 0; written < kPageBytes - 200; ++i) {
            std::string row = "<div class=\"comment\"><p>第" + std::to_string(i) +
                              "条评论：精彩的比赛，进球太漂亮了</p><a href=\"/v/" + std::to_string(i) +
                              "\">相关视频</a></div>\n";
            page << row;
            written += row.size();
        }
        page << "<video src=\"/media/clip.mp4\" controls></video></body></html>\n";
        page.close();
        server.setDocumentRoot(dir / "www");
        server.start();
        pageUrl = "http://127.0.0.1:" + std::to_string(server.listeningPort()) + "/video.html";

        AppDelegate::loadMainStoryboard();
        AppConfig::sharedInstance().setValue(platform::Value(true), "AutomaticPlay");
        AppConfig::sharedInstance().setValue(platform::Value(false), "OnlyPlayWithWifi");
        nav = platform::ui::NavigationController::withRoot(std::make_shared<platform::ui::ViewController>());
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
    }
    ~Fixture() {
        nav.reset();
        server.stop();
        fs::remove_all(dir);
    }

    // Opens a page, waits for its player to hold the address; leaves it when asked.
    bool openPage(bool leave) {
        auto page = std::dynamic_pointer_cast<VideoDetailViewController>(
            Tools::setVideoPlayControllerWithVideoId("101", "", ""));
        page->type = 8;
        page->video_url = pageUrl;
        nav->pushViewController(page, false);
        bool ok = RunLoop::main().runUntil(
            [&] { return page->videoPlayer() && !page->videoPlayer()->contentURL().empty(); }, 30);
        if (leave) {
            page->dismiss();
            RunLoop::main().runUntil([] { return false; }, 0);
        }
        return ok;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A first, cold open (connections, caches, the server's first reply) can
// take longer than the default half second alone, and the mean would be
// that one run: each case warms up untimed and then runs for a while.
constexpr double kWarmUpSeconds = 0.5;
constexpr double kMinSeconds = 2.0;

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_CurlFetchesTheVideoPage(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, f.pageUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPageBytes));
}
BENCHMARK(BM_CurlFetchesTheVideoPage)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds)->MinTime(kMinSeconds)->UseRealTime();

size_t keep(char* data, size_t size, size_t n, void* body) {
    static_cast<std::string*>(body)->append(data, size * n);
    return size * n;
}

// The floor for opening the page: curl's fetch and the page parse, nothing else.
void BM_CurlFetchPlusPageParse(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        std::string body;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, f.pageUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
        auto doc = platform::HtmlDocument::parse(body);
        if (!doc.firstElement("video")) state.SkipWithError("no video element");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPageBytes));
}
BENCHMARK(BM_CurlFetchPlusPageParse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds)->MinTime(kMinSeconds)->UseRealTime();

void BM_OpenPageUntilThePlayerHoldsTheStreamAddress(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        if (!f.openPage(false)) state.SkipWithError("no address");
        state.PauseTiming();
        if (auto page = std::dynamic_pointer_cast<VideoDetailViewController>(f.nav->topViewController())) {
            page->dismiss();
        }
        RunLoop::main().runUntil([] { return false; }, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPageBytes));
}
BENCHMARK(BM_OpenPageUntilThePlayerHoldsTheStreamAddress)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds)->MinTime(kMinSeconds)->UseRealTime();

void BM_HundredPagesOpenedAndLeftKeepMemoryFlat(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) f.openPage(true);
        double afterTen = residentMiB();
        for (int i = 10; i < 100; ++i) f.openPage(true);
        double afterHundred = residentMiB();
        state.counters["rss_after_10_MiB"] = afterTen;
        state.counters["rss_after_100_MiB"] = afterHundred;
        state.counters["growth_MiB"] = afterHundred - afterTen;
    }
}
BENCHMARK(BM_HundredPagesOpenedAndLeftKeepMemoryFlat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
