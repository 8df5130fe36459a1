// The screens the command driver opens by name, and the app's own driver
// commands. Each area adds its screen here as it arrives (the home tab, a
// video page, sign-in, settings, ...).
#include "app/CommandDriver.hpp"
#include "app/driver/ScreenNames.hpp"

#include "core/net/APIClient.hpp"
#include "core/store/DatabaseManager.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "playback/CommentIsland.hpp"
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
#include "platform/media/MoviePlayerView.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/services/HeldPicture.hpp"
#include "platform/services/ScannerFrameSource.hpp"
#include <filesystem>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// One line for a movie player on screen: its state, time and address.
std::optional<std::string> describePlayer(const platform::ui::View& view) {
    using namespace platform::media;
    const MoviePlayer* player = MoviePlayer::playerWithView(view);
    if (!player) return std::nullopt;
    static const char* const states[] = {"stopped", "playing", "paused", "interrupted"};
    int state = player->playbackState();
    std::string line = std::string("player: ") + (state >= 0 && state <= 3 ? states[state] : "?");
    if (player->loadState() == MovieLoadStateUnknown && !player->contentURL().empty()) line += " (loading)";
    line += " " + MoviePlayerView::clockText(player->currentPlaybackTime()) + " / " + MoviePlayerView::clockText(player->duration());
    line += player->contentURL().empty() ? std::string(" (no address)") : " " + player->contentURL();
    if (player->controlStyle() == MovieControlStyleFullscreen) line += " (full screen)";
    return line;
}

bool isPlainId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The API server's record of a video, waited for on the run loop (at most
// a few seconds); none when the server does not know it or does not answer
// (then `answered` tells which).
std::optional<nlohmann::json> fetchVideo(const std::string& id, bool* answered = nullptr) {
    std::optional<nlohmann::json> video;
    bool done = false, replied = false;
    auto op = APIClient::sharedClient().GET(
        "index.php?c=zvnoFour&a=videoOne", {{"video_id", platform::Value(id)}},
        [&](const platform::RequestOperation&, const nlohmann::json& reply) {
            auto data = reply.is_object() ? reply.find("data") : reply.end();
            if (data != reply.end() && data->is_object() && !data->empty()) video = *data;
            replied = done = true;
        },
        [&](const platform::RequestOperation&, const platform::Error&) { done = true; });
    // Cancelled when it takes longer: its callbacks must not outlive this frame.
    if (!platform::RunLoop::main().runUntil([&] { return done; }, 5) && op) op->cancel();
    if (answered) *answered = replied;
    return video;
}

// `downloaded ID`: waits until the download of video ID (started by the
// app, e.g. the video page's download button) ends, or at most
// kDownloadWaitSeconds. A download that already finished or failed ends it
// at once: no end notification would come for it.
constexpr double kDownloadWaitSeconds = 120;

void awaitDownload(const std::string& arg, const CommandDriver::Command::Say& say,
                   const CommandDriver::Command::Finished& finished) {
    const std::string id = platform::strings::trim(arg);
    if (!isPlainId(id)) return finished("downloaded needs a video id");
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(id);
    if (!record || record->video_id().empty()) return finished("video " + id + " has no download");
    if (record->status() == DownloadStatusFinished) {
        say("download " + id + ": finished");
        return finished("");
    }
    if (record->status() == DownloadStatusFailed) {
        say("download " + id + ": failed");
        return finished("the download of video " + id + " failed");
    }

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
    say("download " + id + ": waiting for its end");
}

// `open video ID` of a video the server answers it does not have.
std::string refuseUnknownVideo(const std::string& arg) {
    std::string id = arg.empty() ? "101" : arg;
    if (!isPlainId(id)) return "a video id is letters and digits";
    bool answered = false;
    if (!fetchVideo(id, &answered) && answered) return "there is no video " + id;
    return {};
}

// `scan FILE`: a picture (PNG or PGM/PPM) is held up to the scanner's camera.
void scanPicture(const std::string& arg, const CommandDriver::Command::Say& say,
                 const CommandDriver::Command::Finished& finished) {
    const std::string file = platform::strings::trim(arg);
    if (file.empty()) return finished("scan needs a picture file (PNG, PGM or PPM), or none");
    // The scanner shown, or under the browser it opened on its stack.
    auto top = platform::ui::shownControllers(platform::ui::Application::shared().keyWindow()).top;
    auto scanner = std::dynamic_pointer_cast<ScannerViewController>(top);
    if (auto nav = top ? top->navigationController() : nullptr; !scanner && nav)
        for (auto& vc : nav->viewControllers())
            if (auto s = std::dynamic_pointer_cast<ScannerViewController>(vc)) scanner = s;
    if (!scanner || !scanner->capture()) return finished("the scanner is not on the screen (open scanner)");
    if (file == "none") {
        // The camera turned away: it sees nothing more.
        scanner->capture()->setFrameSource(nullptr);
        return finished("");
    }
    std::filesystem::path path(file);
    if (std::error_code ec; path.is_relative() && !CommandDriver::scriptFolder.empty() &&
                            std::filesystem::exists(CommandDriver::scriptFolder / path, ec))
        path = CommandDriver::scriptFolder / path;
    platform::Error error;
    auto picture = platform::loadFrameImage(path, &error);
    if (!picture) return finished("cannot read the picture " + file + ": " + error.description);
    // Held up to the camera so that it fills the scan area.
    auto& capture = *scanner->capture();
    // Held as far as the camera allows, it still shows only its middle.
    if (platform::HeldPicture::tooLarge(*picture, capture.scanRect()))
        say("the picture is too large for the camera to read: hold it further away (at most " +
            std::to_string(static_cast<int>(platform::HeldPicture::kMaxReduction)) +
            " times the scan area's size scans)");
    capture.setFrameSource(std::make_shared<platform::ImageFrameSource>(
        platform::HeldPicture::cameraFrame(*picture, capture.scanRect())));
    finished("");
}

}  // namespace

void CommandDriver::registerAppOpeners() {
    static const bool playerLines = (platform::ui::ScreenOutline::addDescriber(describePlayer), true);
    (void)playerLines;
    // The comment overlay's islands drift up and go every 2 s.
    static const bool floatingIslands = (platform::ui::ScreenOutline::addFloatingKind([](const platform::ui::View& v) {
                                             return dynamic_cast<const CommentIsland*>(&v) != nullptr;
                                         }),
                                         true);
    (void)floatingIslands;
    registerScreenNames();
    registerOpener({"browser", "the in-app browser at ARG (default: the first sample video's web page)",
                    [](const std::string& arg) -> std::shared_ptr<platform::ui::ViewController> {
                        auto page = WebViewController::allocWithRouterParams();
                        if (!page) return nullptr;
                        page->URL = arg.empty() ? platform::Environment::current().apiBaseUrl + "pages/video/101.html"
                                                : arg;
                        // Presented in a bar of its own, as a featured web entry opens it.
                        return Tools::navigationController(page);
                    },
                    true});
    registerOpener({"scanner", "the QR code scanner",
                    [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
                        auto scanner = Tools::mainStoryboard().instantiateViewController(
                            ScannerViewController::kStoryboardIdentifier);
                        // In a stack of its own, as the home tab's scan button shows it:
                        // an address it reads opens the browser on that stack.
                        if (!scanner) return nullptr;
                        return Tools::navigationController(scanner);
                    },
                    true});
    registerOpener({"video", "the video page of video ARG (default 101) from the API server",
                    [](const std::string& arg) -> std::shared_ptr<platform::ui::ViewController> {
                        std::string id = arg.empty() ? "101" : arg;
                        if (!isPlainId(id)) return nullptr;
                        for (char c : id)
                            if (!std::isalnum(static_cast<unsigned char>(c))) return nullptr;
                        auto page = Tools::setVideoPlayControllerWithVideoId(id, "", "");
                        if (!page) return nullptr;
                        page->type = 8;
                        page->video_url = platform::Environment::current().apiBaseUrl + "pages/video/" + id + ".html";
                        // What a list row would hand over: the title, picture and tags.
                        if (auto video = fetchVideo(id)) {
                            auto text = [&](const char* key) {
                                auto it = video->find(key);
                                return it != video->end() && it->is_string() ? it->get<std::string>() : std::string();
                            };
                            page->text = text("video_title");
                            page->preview_url = text("video_thumbimg");
                            page->tags = text("tags");
                            if (platform::strings::isWebAddress(text("video_url"))) page->video_url = text("video_url");
                        }
                        return page->viewController();
                    },
                    false, refuseUnknownVideo});
    registerCommand({"downloaded", "ID   wait until the download of video ID ends", awaitDownload, false});
    registerCommand({"scan", "FILE|none   hold a picture (PNG, PGM or PPM) up to the scanner's camera, filling its scan area, or take it away", scanPicture});
    registerOpener({"downloads", "the downloads page",
                    [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
                        return DownLoadViewController::instantiate();
                    },
                    false});
}
