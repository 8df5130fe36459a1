// The screens the command driver opens by name, and the app's own driver
// commands. Each area adds its screen here as it arrives (the home tab, a
// video page, sign-in, settings, ...).
#include "app/CommandDriver.hpp"

#include "core/net/APIClient.hpp"
#include "core/store/DatabaseManager.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"

#include "platform/foundation/Environment.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/ScreenOutline.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

std::string clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    auto whole = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

// One line for a movie player on screen: its state, time and address.
std::optional<std::string> describePlayer(const platform::ui::View& view) {
    using namespace platform::media;
    const MoviePlayer* player = MoviePlayer::playerWithView(view);
    if (!player) return std::nullopt;
    static const char* const states[] = {"stopped", "playing", "paused", "interrupted"};
    int state = player->playbackState();
    std::string line = std::string("player: ") + (state >= 0 && state <= 3 ? states[state] : "?");
    if (player->loadState() == MovieLoadStateUnknown && !player->contentURL().empty()) line += " (loading)";
    line += " " + clockText(player->currentPlaybackTime()) + " / " + clockText(player->duration());
    line += player->contentURL().empty() ? std::string(" (no address)") : " " + player->contentURL();
    return line;
}

bool isPlainId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// `download ID ADDRESS`: stores a download record for the video, as the
// video page's download button would, with the title, picture and tags
// the API server gives for it, and asks the download manager to fetch the
// address (relative: on the API server; ".m3u8": an HLS stream). Ends when
// the download ends, or after kDownloadWaitSeconds with it still going.
constexpr double kDownloadWaitSeconds = 120;

void runDownload(const std::string& arg, const CommandDriver::Command::Say& say,
                 const CommandDriver::Command::Finished& finished) {
    auto space = arg.find(' ');
    std::string id = arg.substr(0, space);
    std::string address = space == std::string::npos ? "" : platform::strings::trim(arg.substr(space + 1));
    if (!isPlainId(id) || address.empty() || address.find(' ') != std::string::npos)
        return finished("download needs a video id and the media address");
    if (!platform::strings::isWebAddress(address)) address = platform::Environment::current().apiBaseUrl + address;
    if (!platform::strings::isWebAddress(address)) return finished("\"" + address + "\" is not a web address");
    if (auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(id);
        record && !record->video_id().empty())
        return finished("video " + id + " has a download already (see open downloads)");

    auto start = [id, address, say, finished](const nlohmann::json& video) {
        DownloadModel record;
        record.setVideo_id(id);
        record.setTitle(video.value("video_title", ""));
        record.setPreview_url(video.value("video_thumbimg", ""));
        record.setTags(video.value("tags", ""));
        record.setDownload_url(address);
        record.setType(platform::strings::contains(address, ".m3u8") ? DownloadTypeHLS : DownloadTypeFile);
        if (!DatabaseManager::sharedDatabaseManager().insertDataForModel(record))
            return finished("the download of video " + id + " could not be stored");

        // The end is the manager's notification for this id, or the wait
        // running out. The observer owns the wait; the timer only sees it.
        struct Wait {
            platform::NotificationCenter::ObserverId observer = 0;
            std::shared_ptr<platform::Timer> timeout;
            bool over = false;
        };
        auto wait = std::make_shared<Wait>();
        auto end = [finished](const std::shared_ptr<Wait>& w, const std::string& error) {
            if (w->over) return;
            w->over = true;
            if (w->timeout) w->timeout->invalidate();
            w->timeout.reset();
            platform::NotificationCenter::defaultCenter().removeObserver(w->observer);
            finished(error);
        };
        wait->observer = platform::NotificationCenter::defaultCenter().addObserver(
            VideoDownloadManager::kEndNotification, [id, say, end, wait](const platform::Notification& n) {
                const auto* who = platform::find(n.userInfo, "video_id");
                if (!who || !who->asString() || *who->asString() != id) return;
                const auto* status = platform::find(n.userInfo, "status");
                bool ok = status && status->asString() && *status->asString() == "success";
                say("download " + id + ": " + (ok ? "finished" : "failed"));
                end(wait, ok ? "" : "the download of video " + id + " failed");
            });
        std::weak_ptr<Wait> weak = wait;
        wait->timeout = platform::RunLoop::main().after(kDownloadWaitSeconds, [id, end, weak] {
            if (auto w = weak.lock()) end(w, "the download of video " + id + " did not end in time");
        });
        say("download " + id + ": " + address);
        if (!VideoDownloadManager::sharedManager().addTaskWithVideoId(id))
            end(wait, "the download manager did not take video " + id);
    };
    APIClient::sharedClient().GET(
        "index.php?c=zvnoFour&a=videoOne", {{"video_id", platform::Value(id)}},
        [id, start, finished](const platform::RequestOperation&, const nlohmann::json& reply) {
            auto data = reply.is_object() ? reply.find("data") : reply.end();
            if (data == reply.end() || !data->is_object() || data->empty())
                return finished("the API server knows no video " + id);
            start(*data);
        },
        [id, finished](const platform::RequestOperation&, const platform::Error& e) {
            finished("the API server did not answer for video " + id + ": " + e.description);
        });
}

}  // namespace

void CommandDriver::registerAppOpeners() {
    static const bool playerLines = (platform::ui::ScreenOutline::addDescriber(describePlayer), true);
    (void)playerLines;
    registerOpener({"browser", "the in-app browser at ARG (default: the first sample video's web page)",
                    [](const std::string& arg) -> std::shared_ptr<platform::ui::ViewController> {
                        auto page = WebViewController::allocWithRouterParams();
                        if (!page) return nullptr;
                        page->URL = arg.empty() ? platform::Environment::current().apiBaseUrl + "pages/video/101.html"
                                                : arg;
                        return page;
                    },
                    false});
    registerOpener({"scanner", "the QR code scanner",
                    [](const std::string&) {
                        return Tools::mainStoryboard().instantiateViewController(
                            ScannerViewController::kStoryboardIdentifier);
                    },
                    true});
    registerOpener({"video", "the video page of video ARG (default 101) from the API server",
                    [](const std::string& arg) -> std::shared_ptr<platform::ui::ViewController> {
                        std::string id = arg.empty() ? "101" : arg;
                        for (char c : id)
                            if (!std::isalnum(static_cast<unsigned char>(c))) return nullptr;
                        auto page = Tools::setVideoPlayControllerWithVideoId(id, "", "");
                        if (!page) return nullptr;
                        page->type = 8;
                        page->video_url = platform::Environment::current().apiBaseUrl + "pages/video/" + id + ".html";
                        return page->viewController();
                    },
                    false});
    registerCommand({"download",
                     "ID ADDRESS   download video ID from ADDRESS (relative: on the API server) and wait for it to end",
                     runDownload});
    registerOpener({"downloads", "the downloads page",
                    [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
                        return DownLoadViewController::instantiate();
                    },
                    false});
}
