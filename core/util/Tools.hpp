#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Error.hpp"

namespace platform::ui {
class NavigationController;
class Storyboard;
class View;
class ViewController;
}  // namespace platform::ui

class UserModel;
class VideoDetailPage;

// Shared helpers used across the app; no state of their own.
class Tools {
public:
    Tools() = delete;

    static constexpr const char* kSeeLaterAddedText = "视频已经加入稍后看列表，可以慢慢再看";
    // Reachability of this host decides the Wi-Fi test.
    static constexpr const char* kProbeHost = "www.baidu.com";
    static constexpr const char* kLoginStoryboardIdentifier = "LoginViewController";

    // The page factory: a new video page from the main storyboard with its
    // ids and preview address set, hiding the tab bar when pushed. The
    // caller sets the rest of its parameters and pushes it. None only when
    // the registered scene is not a video page.
    static std::shared_ptr<VideoDetailPage> setVideoPlayControllerWithVideoId(const std::string& videoId,
                                                                             const std::string& matchId,
                                                                             const std::string& previewUrl);

    // A toast on the view, hidden after the delay: text only when a text is
    // given (as its detail line), else the busy indicator.
    static void showHUDView(const std::shared_ptr<platform::ui::View>& view, const std::string& text, double delay);

    static bool isLogin();
    static UserModel& user();
    // Presents the sign-in screen ("LoginViewController") in a navigation
    // stack of its own; nothing when no such scene is registered.
    static void showLoginViewControllerFromViewController(const std::shared_ptr<platform::ui::ViewController>& from);
    static std::shared_ptr<platform::ui::NavigationController> navigationController(
        const std::shared_ptr<platform::ui::ViewController>& root);
    static platform::ui::Storyboard& mainStoryboard();

    // "AutomaticPlay", then "OnlyPlayWithWifi", then Wi-Fi; the network is
    // asked only when both settings require it.
    static bool shouldAutoPlay();
    static bool isAutoPlayVideo();
    static bool onlyPlayVideoWithWifi();
    // 0 not reachable, 1 mobile network, 2 Wi-Fi; asked on every call.
    static std::int64_t getNetworkStatus();

    // Adds the video to the watch-later list on the server; every outcome is
    // a 1.5 s toast on the view, and success posts "addSeeLater".
    static void addSeeLaterVideoWithVideoID(const std::string& videoId,
                                            const std::shared_ptr<platform::ui::View>& view, bool showHud);

    // Caches/Video/<MD5 of the id>, with ".mp4" for a single-file download
    // record. The folder is created when missing; a failure to create it is
    // reported in `error` and the path is returned all the same.
    static std::string getPathOfVideoCacheWithVideoId(const std::string& videoId, platform::Error* error = nullptr);
    static bool isVideoExist(const std::string& videoId);

    // The sales-mode query: asks "isSaleing" and stores "isVerify" from the
    // reply's "data" ("1" YES, "2" NO, anything else leaves it). Failures are silent.
    static void isVerifyThrough();

    // Keeps the cookies of the product's web domain as "sessionCookies".
    static void saveCookies();
    // The reverse: puts the kept cookies back into the cookie store.
    static void loadCookies();

    // Pretty-printed JSON text of an object or array; none for anything else.
    static std::optional<std::string> dictionaryOrArrayToJsonString(const nlohmann::json& object);
    // A Unix time given as text, formatted in zh_CN in the device's time zone.
    static std::string formatterDate(const std::string& unixTime, const std::string& pattern);
    // Today in Asia/Shanghai as "YYYY-MM-dd".
    static std::string todayZoneSH();
    // Non-zero bytes of the text's UTF-16 code units: ASCII counts 1, most
    // Chinese characters 2.
    static std::int32_t convertToInt(const std::string& utf8);

    static std::string getAppVersion();
    static std::string appDisplayName();
    static platform::Size deviceLogicPix();
    static void setLoginWay(std::int32_t way);
    // The top-most screen presented in the key window; none without a window.
    static std::shared_ptr<platform::ui::ViewController> currentViewController();
};
