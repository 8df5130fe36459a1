/*
 * Launches the app: `launch` removes stale temporaries from the documents folder, registers every
 * storyboard scene, makes sure the key window has a root screen, and then creates the delegate and
 * runs start-up on it. `didFinishLaunchingWithOptions` sets up shared services one block at a
 * time, and each block ends with `step`, so `launchSteps` records the order that actually ran.
 * First-run defaults are written once, guarded by "hasOpen". The notification permission path is
 * chosen by system version, and on the newer path the token request goes through
 * `didRegisterUserNotificationSettings`.
 */
#include "app/AppDelegate.hpp"

#include <cstdio>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/store/StaleTemporaries.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/Pigeon.hpp"
#include "core/util/Tools.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/ui/Appearance.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/account/LoginViewController.hpp"
#include "screens/home/IndexViewController.hpp"
#include "screens/matches/MatchViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"
#include "screens/settings/PushSettingsViewController.hpp"
#include "screens/settings/SettingsViewController.hpp"
#include "screens/settings/ShareSettingsViewController.hpp"
#include "screens/personal/MeViewController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/net/URLCache.hpp"
#include "platform/services/Analytics.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/SharingKit.hpp"
#include "playback/VideoDetailViewController.hpp"

// Registers each screen's scene with the shared main storyboard that `loadMainWindow` instantiates
// its initial controller from; `launch` calls this before `loadMainWindow`.
void AppDelegate::loadMainStoryboard() {
    auto& storyboard = Tools::mainStoryboard();
    WebViewController::registerScene(storyboard);
    ScannerViewController::registerScene(storyboard);
    DownLoadViewController::registerScene(storyboard);
    LoginViewController::registerScene(storyboard);
    IndexViewController::registerScene(storyboard);
    MatchViewController::registerScene(storyboard);
    MeViewController::registerScene(storyboard);
    MainTabBarController::registerScene(storyboard);
    SettingsViewController::registerScene(storyboard);
    PushSettingsViewController::registerScene(storyboard);
    ShareSettingsViewController::registerScene(storyboard);
    VideoDetailViewController::registerScene(storyboard);
}

// Reuses the application's key window and sets a root only when it has none yet, so a second call
// keeps the screen stack already in place.
std::shared_ptr<platform::ui::Window> AppDelegate::loadMainWindow() {
    auto window = platform::ui::Application::shared().ensureKeyWindow();
    if (!window->rootViewController())
        window->setRootViewController(Tools::mainStoryboard().instantiateInitialViewController());
    window->makeKeyAndVisible();
    return window;
}

// The delegate is created with `make_shared` before start-up runs, because start-up hands out
// `weak_from_this()` to the push client and notification callbacks, and that would be empty for an
// object not owned by a `shared_ptr`.
std::shared_ptr<AppDelegate> AppDelegate::launch(const platform::Dictionary& launchOptions) {
    // Left by a launch killed in the middle of a write; nothing reads them.
    StaleTemporaries::removeFrom(platform::Environment::current().documents());
    loadMainStoryboard();
    loadMainWindow();
    auto delegate = std::make_shared<AppDelegate>();
    delegate->didFinishLaunchingWithOptions(launchOptions);
    return delegate;
}

// `keys_` is loaded first because the sharing kit and analytics blocks read it. Each block ends
// with `step(name)`, and a name can be recorded twice ("database"). The method returns true on
// every path.
bool AppDelegate::didFinishLaunchingWithOptions(const platform::Dictionary& launchOptions) {
    keys_ = AppKeys::load();

    // Worked sizes from the constants: 4 × 1024 × 1024 = 4,194,304 bytes in memory, and 20 × 1024
    // × 1024 = 20,971,520 bytes on disk.
    auto cache = std::make_shared<platform::URLCache>();
    cache->memoryCapacity = kURLCacheMemory;
    cache->diskCapacity = kURLCacheDisk;
    platform::URLCache::setShared(cache);
    step("urlCache");

    platform::NetworkActivityIndicator::shared().setEnabled(true);
    step("networkActivityIndicator");

    // Created and listed here so unfinished downloads resume at once.
    VideoDownloadManager::sharedManager().getTasks();
    step("downloadManager");

    // Called only to create the shared instance; the returned reference is not kept.
    DatabaseManager::sharedDatabaseManager();
    step("database");

    auto& appearance = platform::ui::Appearance::shared();
    appearance.navigationBarTintColor.set(ColorExtensions::colorWithHexString(kNavigationBarTint));
    step("navigationBarTint");

    // The first use of the settings store is here.
    UserModel::sharedUser().readUserInfoFromPlist();
    step("restoreUser");

    appearance.tabBarItemSelectedTitleColor.set(platform::ui::Color{1, 0, 0, 1});
    step("tabTitleColour");
    appearance.navigationBarTitleColor.set(platform::ui::Color::white());
    step("navigationTitleColour");
    platform::ui::Application::shared().setStatusBarStyle(platform::ui::StatusBarStyle::LightContent);
    step("statusBarStyle");

    auto& kit = platform::SharingKit::shared();
    kit.registerApp(keys_.shareKitAppKey);
    kit.connectSinaWeibo(keys_.weiboAppKey, keys_.weiboAppSecret, keys_.weiboRedirectUri);
    kit.connectSinaWeibo(keys_.weiboAppKey, keys_.weiboAppSecret, keys_.weiboRedirectUri, "WeiboSDK");
    kit.connectQZone(keys_.qqAppId, "QQApiInterface", "TencentOAuth");
    kit.connectWeChat(keys_.weChatAppId, "WXApi");
    kit.importWeChatClass("WXApi");
    kit.importQQClass("QQApiInterface", "TencentOAuth");
    step("sharingKit");

    DatabaseManager::sharedDatabaseManager();
    step("database");

    platform::Analytics::shared().startWithAppKey(keys_.analyticsAppKey);
    step("analytics");

    auto& pigeon = Pigeon::sharedInstance();
    pigeon.enableLocalNotification();
    pigeon.startWithAppleId(std::to_string(kStoreIdentifier));
    step("updateReminder");

    // Runs after the user has been restored from the plist, so the sign-out on a first launch acts
    // on whatever was read there.
    writeFirstRunSettings();
    step("firstRun");

    Tools::isVerifyThrough();
    step("salesMode");

    auto& push = platform::PushClient::shared();
    push.setupChannel(launchOptions);
    // The push client gets a weak pointer, so its answers do nothing once the delegate is gone.
    push.setDelegate(weak_from_this());
    step("pushClient");

    auto& remote = platform::RemoteNotifications::shared();
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // The receiver holds a weak pointer, so a token that arrives after the delegate is released is
    // ignored.
    remote.setTokenReceiver([weakSelf](const platform::Data& token) {
        if (auto self = weakSelf.lock()) self->didRegisterForRemoteNotificationsWithDeviceToken(token);
    });
    // The version text is read as a number, so "8.1" takes the settings path and "7.1" registers
    // the notification types directly. On the settings path, the token is requested only after the
    // settings callback arrives.
    if (platform::strings::doubleValue(platform::Environment::current().systemVersion) >= 8.0) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        remote.registerUserNotificationSettings(kNotificationTypes, [weak] {
            if (auto self = weak.lock()) self->didRegisterUserNotificationSettings();
        });
    } else {
        remote.registerForRemoteNotificationTypes(kNotificationTypes);
    }
    step("notificationPermission");

    replayLaunchNotifications(launchOptions);
    step("launchNotifications");
    addRoute();
    step("routes");
    return true;
}

// Returns early when "hasOpen" already has a value, so the defaults and the sign-out happen only
// on a launch where it is absent.
void AppDelegate::writeFirstRunSettings() {
    auto& config = AppConfig::sharedInstance();
    if (config.valueForKey("hasOpen")) return;
    // One write for all five: a launch cut short after "hasOpen" alone
    // would never write the others nor sign out.
    config.setValues({{"hasOpen", platform::Value(true)},
                      {"AutomaticPlay", platform::Value(true)},
                      {"OnlyPlayWithWifi", platform::Value(true)},
                      {"BPushTag", platform::Value("Push-able")},
                      {"isVerify", platform::Value(false)}});
    // Runs only after the five values are stored, so a first launch always ends signed out.
    Tools::user().userLoginOut();
}

// Reached through the callback registered during start-up on systems at version 8.0 or later. The
// token it asks for arrives through the token receiver set at that time.
void AppDelegate::didRegisterUserNotificationSettings() {
    platform::RemoteNotifications::shared().registerForRemoteNotifications();
}
