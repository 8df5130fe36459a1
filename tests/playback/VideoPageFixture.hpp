#pragma once
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <string_view>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"
#include "playback/VideoDetailViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace playbacktest {

namespace fs = std::filesystem;
using platform::RunLoop;
using platform::media::MoviePlayer;

inline const fs::path kMedia = fs::path(MATCHDAY_SAMPLE_DATA_DIR) / "media";

inline std::string videoPage(const std::string& body) {
    return "<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>";
}

// The local and remote ports of this process's TCP sockets, by inode.
inline std::map<std::string, std::pair<int, int>> tcpPortsByInode() {
    std::map<std::string, std::pair<int, int>> out;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
            auto port = [](const std::string& address) {
                auto colon = address.rfind(':');
                return colon == std::string::npos ? 0 : int(std::stoul(address.substr(colon + 1), nullptr, 16));
            };
            if (!inode.empty() && inode != "0") out[inode] = {port(local), port(remote)};
        }
    }
    return out;
}

// This process's open files: sockets to originPort (the app's connections
// to the test's origin), the origin's own sockets (its listener and its
// ends of those connections), other sockets, and whatever is not a socket.
struct OpenFiles {
    std::size_t toOrigin = 0;
    std::size_t originsOwn = 0;
    std::size_t sockets = 0;
    std::size_t others = 0;
};
inline OpenFiles openFiles(int originPort = -1) {
    OpenFiles out;
    const auto ports = tcpPortsByInode();
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            char target[256] = {};
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            std::string_view text(target, n > 0 ? std::size_t(n) : 0);
            if (!text.starts_with("socket:[")) {
                ++out.others;
                continue;
            }
            auto it = ports.find(std::string(text.substr(8, text.size() - 9)));
            if (it != ports.end() && it->second.second == originPort) ++out.toOrigin;
            else if (it != ports.end() && it->second.first == originPort) ++out.originsOwn;
            else ++out.sockets;
        }
        closedir(dir);
    }
    return out;
}

inline std::size_t procEntries(const char* folder) {
    std::size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir)) ++n;
        closedir(dir);
    }
    return n;
}

// A fresh app home whose API and video pages come from a scripted origin on
// 127.0.0.1, automatic play on (no network probe), the real video page
// registered, and a navigation stack in the key window to push it onto.
class VideoPageTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        VideoDetailViewController::registerScene(Tools::mainStoryboard());
        setAutoPlay(true);
        origin.on("POST", "/index.php", testsupport::ScriptedResponse::json(R"({"status":"200","data":"ok"})"));
        origin.on("GET", "/index.php", testsupport::ScriptedResponse::json(R"({"status":"200","data":[]})"));
        serveMedia("goal-clip.mp4");
        serveMedia("full-match.mp4");
        servePage("/pages/1.html", videoPage("<video src=\"/media/goal-clip.mp4\"></video>"));
        host = std::make_shared<platform::ui::ViewController>();
        nav = platform::ui::NavigationController::withRoot(host);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
    }

    void TearDown() override {
        nav.reset();
        host.reset();
        platform::ui::Application::shared().reset();
        RunLoop::main().runUntil([] { return false; }, 0.01);
        EXPECT_EQ(MoviePlayer::readerThreadCount(), 0u);
        AppHomeTest::TearDown();
    }

    void setAutoPlay(bool on) {
        AppConfig::sharedInstance().setValue(platform::Value(on), "AutomaticPlay");
        AppConfig::sharedInstance().setValue(platform::Value(false), "OnlyPlayWithWifi");
    }
    void serveMedia(const std::string& name) {
        auto bytes = platform::files::readAll(kMedia / name);
        ASSERT_TRUE(bytes) << name;
        origin.serveBytes("/media/" + name, *bytes, "video/mp4");
    }
    void servePage(const std::string& path, const std::string& html) {
        origin.on("GET", path, testsupport::ScriptedResponse::text(html, "text/html; charset=utf-8"));
    }

    // A page from the factory, configured and pushed (not animated).
    std::shared_ptr<VideoDetailViewController> open(std::int32_t type, std::int32_t matchStatus = 0,
                                                    std::string videoId = "1",
                                                    std::string videoUrl = "/pages/1.html",
                                                    std::int32_t playType = 0) {
        auto page = Tools::setVideoPlayControllerWithVideoId(videoId, "", "");
        auto real = std::dynamic_pointer_cast<VideoDetailViewController>(page);
        EXPECT_TRUE(real);
        if (!real) return nullptr;
        real->type = type;
        real->match_status = matchStatus;
        real->playType = playType;
        real->video_url = videoUrl.empty() || videoUrl[0] != '/' ? videoUrl : origin.url(videoUrl);
        real->text = "标题";
        nav->pushViewController(real, false);
        return real;
    }

    // Turns the loop until the page's player holds a playable address and plays.
    bool waitUntilPlaying(const std::shared_ptr<VideoDetailViewController>& page, double seconds = kWaitLimit) {
        return waitFor(
            [&] {
                return page->videoPlayer() &&
                       page->videoPlayer()->playbackState() == platform::media::MoviePlaybackStatePlaying &&
                       page->loadingView()->hidden;
            },
            seconds);
    }

    // Lets reader reports and posted notifications arrive.
    static void settle(double seconds = 0.05) { RunLoop::main().runUntil([] { return false; }, seconds); }

    // Turns the loop until every request of the app's HTTP client has its
    // answer, so each one has reached the origin however busy the machine.
    bool requestsAnswered() {
        return waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
    }

    // Moves the clock in small steps while the reader keeps up.
    static void playFor(double seconds) {
        for (double t = 0; t < seconds; t += MoviePlayer::kTickInterval) {
            RunLoop::main().advance(MoviePlayer::kTickInterval);
            settle(0.005);
        }
    }

    std::size_t reports(const std::string& action) const {
        std::size_t n = 0;
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.param("a") == action) ++n;
        return n;
    }

    // Copies a sample HLS folder into the download folder as the video's
    // download, with its record in the database.
    void storeHlsDownload(const std::string& videoId, const std::string& sample, std::int32_t status = 3) {
        fs::path folder = VideoCacheLayout::root() / VideoCacheLayout::name(videoId);
        fs::create_directories(folder);
        for (auto& e : fs::directory_iterator(kMedia / sample)) fs::copy_file(e.path(), folder / e.path().filename());
        DownloadModel record;
        record.setVideo_id(videoId);
        record.setTitle("下载");
        record.setType(DownloadTypeHLS);
        record.setStatus(status);
        record.setSavepath(folder.string());
        ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
    }

    testsupport::ScriptedOrigin origin;
    std::shared_ptr<platform::ui::ViewController> host;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

}  // namespace playbacktest
