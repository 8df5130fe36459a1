#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppKeys.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/Router.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/services/WeiboClient.hpp"

namespace platform::ui {
class ViewController;
class Window;
}
class VideoDetailPage;

// The application delegate: start-up, and everything that reaches the app
// from outside afterwards (pushes, reminders, routes, inbound addresses,
// the push client's and the Weibo and WeChat clients' answers). Main thread only.
class AppDelegate : public platform::PushClientDelegate,
                    public platform::WeiboClientDelegate,
                    public platform::WeChatClientDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Launch-option keys for a notification that launched the app.
    static constexpr const char* kLaunchLocalNotification = "UIApplicationLaunchOptionsLocalNotificationKey";
    static constexpr const char* kLaunchRemoteNotification = "UIApplicationLaunchOptionsRemoteNotificationKey";

    static constexpr std::uint64_t kURLCacheMemory = 4 * 1024 * 1024;
    static constexpr std::uint64_t kURLCacheDisk = 20 * 1024 * 1024;
    static constexpr const char* kNavigationBarTint = "ef0d00";
    static constexpr int kNotificationTypes = 7;  // badge, sound and alert
    static constexpr int kStoreIdentifier = 604118297;

    // Routes of in-app links ("zvno://match/123").
    static constexpr const char* kRouteScheme = "zvno";
    static constexpr const char* kMatchRoute = "/match/:matchID";
    static constexpr const char* kVideoRoute = "/video/:videoID";
    static constexpr const char* kPushAlertTitle = "推送提醒";
    static constexpr const char* kReminderAlertTitle = "比赛提醒";
    static constexpr const char* kAlertCancelTitle = "知道了";
    static constexpr const char* kAlertViewTitle = "查看";
    // Shown when a push or reminder carries no usable text.
    static constexpr const char* kDefaultAlertText = "您有一条新消息";
    static constexpr const char* kWeChatAuthFailedText = "授权失败:(";
    static constexpr const char* kDeviceTokenKey = "deviceToken";
    // A failed channel binding is tried again after 2, 4, 8, 16, 32 s, then
    // given up until the next launch (the token is kept only once bound).
    static constexpr double kBindRetryFirstDelay = 2;
    static constexpr int kBindMaxAttempts = 6;

    // The platform's part before start-up: the main storyboard's scenes.
    static void loadMainStoryboard();
    // The window with the storyboard's initial scene (the tab bar, home
    // tab first) as its root, made key and visible.
    static std::shared_ptr<platform::ui::Window> loadMainWindow();

    // Runs start-up in its fixed order; always answers YES.
    bool didFinishLaunchingWithOptions(const platform::Dictionary& launchOptions);

    // The whole launch as the phone runs it: the stores' stale temporaries
    // removed, the storyboard's scenes, the window with its tab roots in
    // place, then start-up (so a launching notification finds the screens
    // to open its page on). Answers the delegate, which lives as long as the app.
    static std::shared_ptr<AppDelegate> launch(const platform::Dictionary& launchOptions);

    // Life-cycle callbacks: state is written as it changes, so there is
    // nothing to do here.
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}
    void didRegisterUserNotificationSettings();

    // Dispatch.
    void addRoute();
    // Shows a routed page over the visible screen.
    void remoteNotification(const std::shared_ptr<VideoDetailPage>& page);
    void didReceiveRemoteNotification(const platform::Dictionary& payload);
    void didReceiveLocalNotification(const platform::LocalNotification& notification);
    void didRegisterForRemoteNotificationsWithDeviceToken(const platform::Data& token);
    void onMethod(const std::string& method, const platform::Dictionary& response) override;
    // An inbound address: QQ, then Weibo ("wb" + key), WeChat, the sharing kit.
    bool openURL(const std::string& url, const std::string& sourceApplication,
                 const platform::Value& annotation = {});
    void didReceiveWeiboRequest() override {}
    void didReceiveWeiboResponse(const platform::WeiboResponse& response) override;
    void onResp(const platform::WeChatResponse& response) override;

    // The screen a routed page goes over: from the window's root through
    // navigation stacks, selected tabs and presented screens.
    static std::shared_ptr<platform::ui::ViewController> visibleScreen();

    bool joinEvent = false;  // kept for compatibility; nothing reads it

    // The steps start-up ran, in order, for tests and the demo's log.
    const std::vector<std::string>& launchSteps() const { return steps_; }

private:
    void step(std::string name) { steps_.push_back(std::move(name)); }
    void writeFirstRunSettings();
    void replayLaunchNotifications(const platform::Dictionary& launchOptions);

    bool isActive() const;
    const AppKeys& keys();
    void routePayloadPath(const std::string& path, const std::string& title, const std::string& message);
    bool routeMatch(const platform::Router::Parameters& params);
    bool routeVideo(const platform::Router::Parameters& params);
    void pushRoutedPage(const std::shared_ptr<platform::ui::ViewController>& visible,
                        const std::shared_ptr<VideoDetailPage>& page);
    void bindChannel();

    bool launching_ = false;
    bool keysLoaded_ = false;
    // The token whose channel binding runs; stored once a bind succeeds.
    std::optional<platform::Data> bindingToken_;
    int bindAttempts_ = 0;
    std::shared_ptr<platform::Timer> bindRetry_;

    AppKeys keys_;
    std::vector<std::string> steps_;
};
