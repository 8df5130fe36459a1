// The screens the command driver opens by name. Each area adds its screen
// here as it arrives (the home tab, a video page, sign-in, settings, ...).
#include "app/CommandDriver.hpp"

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
    registerOpener({"downloads", "the downloads page",
                    [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
                        return DownLoadViewController::instantiate();
                    },
                    false});
}
