// What reaches the app from outside after start-up: pushes, reminders,
// in-app routes, the device token and the push client's answers, inbound
// addresses and the Weibo and WeChat answers.
#include <cmath>

#include "app/AppDelegate.hpp"
#include "core/models/MatchModel.hpp"
#include "core/models/VideoModel.hpp"
#include "core/net/APIClient.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Pigeon.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/services/QQSignInClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "screens/account/LoginViewController.hpp"

using platform::ui::ViewController;

namespace {

constexpr const char* kMatchOnePath = "index.php?c=zvnoFour&a=matchOne";
constexpr const char* kVideoOnePath = "index.php?c=zvnoFour&a=videoOne";
constexpr const char* kWeChatResponse = "notificationWeixinResponse";
constexpr double kAuthFailedToastDelay = 1.0;
// Longest id a routed path may carry, as checked in isRoutablePath.
constexpr std::size_t kMaxIdLength = 64;

// A missing key and a value that is not text both give empty text, so callers cannot tell the two
// apart.
std::string textOf(const platform::Dictionary& d, const char* key) {
    const auto* v = platform::find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

// A payload path the routes take: "match/<id>" or "video/<id>", the id
// plain letters, digits, "_" or "-". Anything else is not followed.
bool isRoutablePath(const std::string& path) {
    // A path starts with at most one of the prefixes, so at most one loop pass sets the id. For
    // example "video/abc_1" gives the id "abc_1" and is followed; "video/" leaves it empty and
    // "match/1/2" fails on the "/".
    std::string id;
    for (const char* prefix : {"match/", "video/"}) {
        if (path.rfind(prefix, 0) == 0) id = path.substr(std::string(prefix).size());
    }
    if (id.empty() || id.size() > kMaxIdLength) return false;
    for (char c : id) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// The text a push shows: "aps" "alert" as text, or the "body" of an alert
// object; a default for anything else.
std::string pushAlertText(const platform::Dictionary& payload) {
    // Each lookup step stays null when the level above is missing or is not a dictionary, so a
    // malformed payload falls through to the default text.
    const auto* aps = platform::find(payload, "aps");
    const auto* apsObject = aps ? aps->asDictionary() : nullptr;
    const auto* alert = apsObject ? platform::find(*apsObject, "alert") : nullptr;
    if (alert && alert->asString() && !alert->asString()->empty()) return *alert->asString();
    if (alert && alert->asDictionary()) {
        std::string body = textOf(*alert->asDictionary(), "body");
        if (!body.empty()) return body;
    }
    return AppDelegate::kDefaultAlertText;
}

// Maps the share answer's code to the fixed text posted with it; any code other than the five
// listed gets the last text.
std::string weChatShareText(long code) {
    switch (code) {
        case 0: return "发送成功：）";
        case -2: return "发送取消：）";
        case -3: return "发送失败：（";
        case -4: return "验证失败：（";
        case -5: return "版本不支持：（";
        default: return "未知错误";
    }
}

}  // namespace

// The keys are loaded on the first call only; every later call returns the same cached object.
const AppKeys& AppDelegate::keys() {
    if (!keysLoaded_) {
        keys_ = AppKeys::load();
        keysLoaded_ = true;
    }
    return keys_;
}

// While launching_ is set this is false whatever the application state, so notifications replayed
// at launch are routed directly and no alert is shown.
bool AppDelegate::isActive() const {
    return !launching_ && platform::ui::Application::shared().applicationState.get() ==
                              platform::ui::ApplicationState::Active;
}

// Start-up's replay of a notification that launched the app: the local
// one first, then the remote one. Both take the routing branch.
void AppDelegate::replayLaunchNotifications(const platform::Dictionary& launchOptions) {
    // The receivers hold the delegate weakly, so they do not keep it alive, and calls arriving
    // after it is gone are dropped.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::LocalNotifications::shared().setReceiver([weak](const platform::LocalNotification& n) {
        if (auto self = weak.lock()) self->didReceiveLocalNotification(n);
    });
    platform::RemoteNotifications::shared().setReceiver([weak](const platform::Dictionary& payload) {
        if (auto self = weak.lock()) self->didReceiveRemoteNotification(payload);
    });
    // launching_ is set only around the replay below; see isActive.
    launching_ = true;
    if (const auto* local = platform::find(launchOptions, kLaunchLocalNotification)) {
        if (const auto* fields = local->asDictionary()) {
            platform::LocalNotification notification;
            // Only the alert body and userInfo are taken from the launch entry. A missing or
            // non-dictionary userInfo stays empty, and then no url is found to route.
            notification.alertBody = textOf(*fields, "alertBody");
            if (const auto* info = platform::find(*fields, "userInfo"); info && info->asDictionary()) {
                notification.userInfo = *info->asDictionary();
            }
            didReceiveLocalNotification(notification);
        }
    }
    if (const auto* remote = platform::find(launchOptions, kLaunchRemoteNotification)) {
        if (const auto* payload = remote->asDictionary()) didReceiveRemoteNotification(*payload);
    }
    launching_ = false;
}

// Routes.

void AppDelegate::addRoute() {
    // Each call adds one handler per route; routePayloadPath removes all routes before calling
    // this, so handlers do not pile up.
    auto& router = platform::Router::shared();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    router.addRoute(kMatchRoute, [weak](const platform::Router::Parameters& params) {
        auto self = weak.lock();
        return self && self->routeMatch(params);
    });
    router.addRoute(kVideoRoute, [weak](const platform::Router::Parameters& params) {
        auto self = weak.lock();
        return self && self->routeVideo(params);
    });
}

// Returns true once the request has been sent, before any answer. The page only appears if the
// answer carries a non-empty data object, and a failed request is ignored.
bool AppDelegate::routeMatch(const platform::Router::Parameters& params) {
    auto it = params.find("matchID");
    if (it == params.end() || it->second.empty()) return false;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    APIClient::sharedClient().GET(
        kMatchOnePath, {{"match_id", it->second}},
        [weak](const platform::RequestOperation&, const nlohmann::json& reply) {
            auto self = weak.lock();
            auto data = reply.find("data");
            if (!self || data == reply.end() || !data->is_object() || data->empty()) return;
            // Without its id or its status the page cannot be built.
            auto match = MatchModel::fromJSON(*data);
            if (!match || match->match_id().empty()) return;
            auto page = Tools::setVideoPlayControllerWithVideoId("", match->match_id(), "");
            if (!page) return;
            auto status = match->match_status();
            page->type = status != 0 ? ScreenTypeMatchPage : ScreenTypeVideoPage;
            // Status 0 gives a video page with match_status -1; status -1 gives a match page with
            // 1; any other status, for example 2, gives a match page with 2.
            page->match_status = status == 0 ? -1 : status == -1 ? 1 : 2;
            self->remoteNotification(page);
        },
        [](const platform::RequestOperation&, const platform::Error&) {});
    return true;
}

bool AppDelegate::routeVideo(const platform::Router::Parameters& params) {
    auto it = params.find("videoID");
    if (it == params.end() || it->second.empty()) return false;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    APIClient::sharedClient().GET(
        kVideoOnePath, {{"video_id", it->second}},
        [weak](const platform::RequestOperation&, const nlohmann::json& reply) {
            auto self = weak.lock();
            auto data = reply.find("data");
            if (!self || data == reply.end() || !data->is_object() || data->empty()) return;
            auto video = VideoModel::fromJSON(*data);
            if (!video || video->video_id().empty()) return;
            // The page gets the video id and its picture; the address, title and tags are copied
            // after it is built.
            auto page = Tools::setVideoPlayControllerWithVideoId(video->video_id(), "", video->video_thumbimg());
            if (!page) return;
            page->type = ScreenTypeVideoPage;
            page->video_url = video->video_url();
            page->text = video->video_title();
            page->tags = video->tags();
            self->remoteNotification(page);
        },
        [](const platform::RequestOperation&, const platform::Error&) {});
    return true;
}

std::shared_ptr<ViewController> AppDelegate::visibleScreen() {
    // What a screen presents covers it; otherwise a stack's top, a tab's selection.
    return platform::ui::shownControllers(platform::ui::Application::shared().keyWindow()).top;
}

void AppDelegate::remoteNotification(const std::shared_ptr<VideoDetailPage>& page) {
    auto visible = visibleScreen();
    if (!page || !visible) return;
    // A routed page is never pushed over the sign-in screen; it waits until that screen is gone.
    if (auto login = std::dynamic_pointer_cast<LoginViewController>(visible)) {
        // The sign-in screen goes first; the page then goes over what it covered.
        auto holder = login->navigationController();
        // The stack holding the sign-in screen is closed when there is one, otherwise the screen
        // itself.
        std::shared_ptr<ViewController> closing = holder ? std::shared_ptr<ViewController>(holder) : visible;
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        closing->dismissViewController(false, [weak, page] {
            auto self = weak.lock();
            // The visible screen is looked up again after the dismissal, since what was under the
            // sign-in screen is only known then.
            auto below = visibleScreen();
            if (self && below) self->pushRoutedPage(below, page);
        });
        return;
    }
    pushRoutedPage(visible, page);
}

void AppDelegate::pushRoutedPage(const std::shared_ptr<ViewController>& visible,
                                 const std::shared_ptr<VideoDetailPage>& page) {
    auto screen = page->viewController();
    if (!screen) return;
    // A covered video page keeps its player for when the user comes back.
    if (auto covered = std::dynamic_pointer_cast<VideoDetailPage>(visible)) covered->fromRemoteNotification = true;
    // The visible screen may itself be a stack; then the page goes on top of it directly.
    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(visible);
    if (!nav) nav = visible->navigationController();
    if (nav) {
        nav->pushViewController(screen, true);
    } else {
        // No stack to push onto: the page comes in a stack of its own.
        visible->presentViewController(Tools::navigationController(screen), true);
    }
}

void AppDelegate::routePayloadPath(const std::string& path, const std::string& title, const std::string& message) {
    // Only "match/<id>" and "video/<id>" paths are followed; any other url is dropped silently.
    if (!isRoutablePath(path)) return;
    const std::string link = std::string(kRouteScheme) + "://" + path;
    // When not active (for example in the background, or during the launch replay) the link is
    // followed at once. When active, the user is asked first with an alert.
    if (!isActive()) {
        auto& router = platform::Router::shared();
        // Clearing every route and adding them back leaves exactly one handler for each route
        // before the link is followed.
        router.removeAllRoutes();
        addRoute();
        router.routeURL(link);
        return;
    }
    auto alert = platform::ui::AlertView::make(title, message, {}, kAlertCancelTitle, {kAlertViewTitle});
    alert->onButton = [link](platform::ui::ButtonPrompt& prompt, long index) {
        auto* shown = dynamic_cast<platform::ui::AlertView*>(&prompt);
        // Only the first button other than cancel follows the link; cancelling does nothing.
        if (shown && index == shown->firstOtherButtonIndex()) platform::Router::shared().routeURL(link);
    };
    alert->show();
}

// Pushes and reminders.

void AppDelegate::didReceiveRemoteNotification(const platform::Dictionary& payload) {
    // The push client is handed every payload, including those without a url.
    platform::PushClient::shared().handleNotification(payload);
    std::string url = textOf(payload, "url");
    if (url.empty()) return;
    // The device vibrates for any non-empty url, even one that routePayloadPath then refuses.
    platform::Vibration::shared().playSystemSound(platform::Vibration::kSystemSoundVibrate);
    routePayloadPath(url, kPushAlertTitle, pushAlertText(payload));
}

void AppDelegate::didReceiveLocalNotification(const platform::LocalNotification& notification) {
    auto& app = platform::ui::Application::shared();
    // The badge ends at 0 after each local notification.
    app.iconBadgeNumber.set(1);
    app.iconBadgeNumber.set(0);
    if (textOf(notification.userInfo, "source") == "new_version") {
        // The store is opened from the run loop after this handler returns, whether or not the
        // notification has a url.
        platform::RunLoop::main().post([] { Pigeon::sharedInstance().openInAppStore(); });
    }
    std::string url = textOf(notification.userInfo, "url");
    if (url.empty()) return;
    // For reminders the alert text is the text under "aps" in userInfo itself; the default text is
    // used when that is empty or not text.
    std::string message = textOf(notification.userInfo, "aps");
    routePayloadPath(url, kReminderAlertTitle, message.empty() ? std::string(kDefaultAlertText) : message);
}

// The push channel.

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const platform::Data& token) {
    // A token already stored, or the same token being bound now, starts nothing. A new token
    // resets the attempt count and starts binding from the first attempt.
    auto stored = platform::UserDefaults::standard().objectForKey(kDeviceTokenKey);
    if (stored && stored->asData() && *stored->asData() == token) return;
    if (bindingToken_ && *bindingToken_ == token) return;  // this one is being bound
    platform::PushClient::shared().registerDeviceToken(token);
    AppConfig::sharedInstance().setValue(platform::Value("Push-able"), "BPushTag");
    bindingToken_ = token;
    bindAttempts_ = 0;
    // Drops the handle of any retry timer kept for an earlier binding.
    bindRetry_.reset();
    bindChannel();
}

void AppDelegate::bindChannel() {
    // The count is read in onMethod to space out and limit the retries.
    ++bindAttempts_;
    platform::PushClient::shared().bindChannel();
}

void AppDelegate::onMethod(const std::string& method, const platform::Dictionary& response) {
    const auto* codeValue = platform::find(response, "error_code");
    // An answer without "error_code" counts as success.
    std::int64_t code = codeValue ? codeValue->integerValue() : 0;
    auto& config = AppConfig::sharedInstance();
    if (method == "bind") {
        if (code != 0) {
            // Retries happen only while a token is being bound and attempts remain; otherwise the
            // bind gives up.
            if (bindingToken_ && bindAttempts_ < kBindMaxAttempts) {
                // The delay doubles with each failed attempt: after attempt 1 it is
                // kBindRetryFirstDelay, after attempt 2 twice that, after attempt 3 four times
                // that.
                double delay = kBindRetryFirstDelay * std::pow(2.0, bindAttempts_ - 1);
                std::weak_ptr<AppDelegate> weak = weak_from_this();
                bindRetry_ = platform::RunLoop::main().after(delay, [weak] {
                    if (auto self = weak.lock()) self->bindChannel();
                });
            } else {
                // Given up: the token stays unstored, so the next launch binds again.
                bindingToken_.reset();
            }
        } else {
            if (bindingToken_) {
                // The token is stored only on success, so a later registration of the same token
                // is skipped in didRegisterForRemoteNotificationsWithDeviceToken.
                platform::UserDefaults::standard().setObject(kDeviceTokenKey, platform::Value(*bindingToken_));
                bindingToken_.reset();
            }
            UserModel::bindBaiduPush({{"app_id", textOf(response, "app_id")},
                                      {"channel_id", textOf(response, "channel_id")},
                                      {"user_id", textOf(response, "user_id")},
                                      {"platform", "iOS"}});
        }
        // Tags are set after every bind answer, success or failure: the stored push tag and "v"
        // followed by the app version.
        auto tag = config.valueForKey("BPushTag");
        std::string tagText = tag && tag->asString() ? *tag->asString() : std::string();
        platform::PushClient::shared().setTags({tagText, "v" + Tools::getAppVersion()});
    } else if (method == "set_tag") {
        // A set_tag answer records the push tag as enabled on success and as disabled on any
        // error.
        config.setValue(platform::Value(code == 0 ? "Push-able" : "Push-Disable"), "BPushTag");
    } else if (method == "unbind" || method == "del_tag") {
        // Unbind and tag removal change the stored tag only when they succeed.
        if (code == 0) config.setValue(platform::Value("Push-Disable"), "BPushTag");
    }
}

// Inbound addresses.

bool AppDelegate::openURL(const std::string& url, const std::string& sourceApplication, const platform::Value&) {
    // Handlers are tried in a fixed order and the first that matches takes the address: the QQ
    // client, then the Weibo prefix, then the WeChat id, and finally the sharing kit.
    if (platform::QQSignInClient::canHandleOpenURL(url)) return platform::QQSignInClient::handleOpenURL(url);
    const auto& k = keys();
    const std::string weiboPrefix = "wb" + k.weiboAppKey;
    // shared_from_this needs the delegate to be owned by a shared_ptr when an address arrives.
    auto self = shared_from_this();
    // An empty key skips the check, since an empty prefix would match every address.
    if (!k.weiboAppKey.empty() && url.rfind(weiboPrefix, 0) == 0) {
        return platform::WeiboClient::shared().handleOpenURL(url, self);
    }
    if (!k.weChatAppId.empty() && url.rfind(k.weChatAppId, 0) == 0) {
        return platform::WeChatClient::shared().handleOpenURL(url, self);
    }
    return platform::SharingKit::shared().handleOpenURL(url, sourceApplication);
}

void AppDelegate::didReceiveWeiboResponse(const platform::WeiboResponse& response) {
    // Only successful authorize answers are handled; all other answers are ignored.
    if (response.kind != platform::WeiboResponse::Kind::Authorize || response.statusCode != 0) return;
    platform::Dictionary fields{{"statusCode", static_cast<std::int64_t>(response.statusCode)},
                                {"userID", response.userID},
                                {"accessToken", response.accessToken},
                                {"expirationDate", response.expirationDate},
                                {"requestUserInfo", response.requestUserInfo}};
    // The completion notice is posted before the sign-in data is saved, and it is posted whatever
    // the "SSO_From" value is.
    platform::NotificationCenter::defaultCenter().post(LoginViewController::kWeiboAuthCompleteNotification, nullptr,
                                                       {{"response", std::move(fields)}, {"status", "success"}});
    std::string from = textOf(response.requestUserInfo, "SSO_From");
    AuthInfoRecord record{response.userID, response.accessToken, response.expirationDate};
    // The "SSO_From" value decides what is saved: the sign-in screen also hands the credential to
    // the sharing kit, the share settings screen only saves, and any other value saves nothing.
    if (from == "LoginViewController") {
        UserModel::saveWeiboInfoPlist(record);
        platform::SharingKit::shared().setCredential(1, response.userID, response.accessToken,
                                                     response.expirationDate.seconds);
    } else if (from == "ShareSettingsViewController") {
        UserModel::saveWeiboInfoPlist(record);
    }
}

void AppDelegate::onResp(const platform::WeChatResponse& response) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // A share answer is posted with its code and fixed text. An auth answer posts its code and
    // state on success and shows a toast on code -4. Other codes and kinds do nothing.
    if (response.kind == platform::WeChatResponse::Kind::Share) {
        center.post(kWeChatResponse, nullptr,
                    {{"code", static_cast<std::int64_t>(response.errCode)}, {"text", weChatShareText(response.errCode)}});
        return;
    }
    if (response.kind != platform::WeChatResponse::Kind::Auth) return;
    if (response.errCode == 0) {
        center.post(LoginViewController::kWeChatAuthResponseNotification, nullptr, {{"code", response.code}, {"state", response.state}});
    } else if (response.errCode == -4) {
        // The toast needs a key window to show in; without one the failure passes silently.
        if (auto window = platform::ui::Application::shared().keyWindow()) {
            Tools::showHUDView(window, kWeChatAuthFailedText, kAuthFailedToastDelay);
        }
    }
}
