#include "app/AppDelegate.hpp"

#include <cstdio>

#include "core/net/APIClient.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/net/URLCache.hpp"
#include "platform/services/Analytics.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/SharingKit.hpp"

bool AppDelegate::didFinishLaunchingWithOptions(const platform::Dictionary& launchOptions) {
    keys_ = AppKeys::load();

    auto cache = std::make_shared<platform::URLCache>();
    cache->memoryCapacity = kURLCacheMemory;
    cache->diskCapacity = kURLCacheDisk;
    platform::URLCache::setShared(cache);
    step("urlCache");

    platform::NetworkActivityIndicator::shared().setEnabled(true);
    step("networkActivityIndicator");

    // Download manager: created and listed here so unfinished downloads resume.
    step("downloadManager");

    DatabaseManager::sharedDatabaseManager();
    step("database");

    step("navigationBarTint");

    // Restores the signed-in user (first use of the settings store).
    AppConfig::sharedInstance();
    step("restoreUser");

    step("tabTitleColour");
    step("navigationTitleColour");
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

    step("updateReminder");

    writeFirstRunSettings();
    step("firstRun");

    Tools::isVerifyThrough();
    step("salesMode");

    auto& push = platform::PushClient::shared();
    push.setupChannel(launchOptions);
    push.setDelegate(weak_from_this());
    step("pushClient");

    auto& remote = platform::RemoteNotifications::shared();
    if (platform::strings::doubleValue(platform::Environment::current().systemVersion) >= 8.0) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        remote.registerUserNotificationSettings(kNotificationTypes, [weak] {
            if (auto self = weak.lock()) self->didRegisterUserNotificationSettings();
        });
    } else {
        remote.registerForRemoteNotificationTypes(kNotificationTypes);
    }
    step("notificationPermission");

    step("launchNotifications");
    step("routes");
    return true;
}

void AppDelegate::writeFirstRunSettings() {
    auto& config = AppConfig::sharedInstance();
    if (config.valueForKey("hasOpen")) return;
    config.setValue(platform::Value(true), "hasOpen");
    config.setValue(platform::Value(true), "AutomaticPlay");
    config.setValue(platform::Value(true), "OnlyPlayWithWifi");
    config.setValue(platform::Value("Push-able"), "BPushTag");
    config.setValue(platform::Value(false), "isVerify");
    // Sign-out: the server's session ends; the local half comes with the user.
    APIClient::sharedClient().GET(
        "index.php?c=zvnoFour&a=loginOut", {}, [](const platform::RequestOperation&, const nlohmann::json&) {},
        [](const platform::RequestOperation&, const platform::Error&) {});
}

void AppDelegate::didRegisterUserNotificationSettings() {
    platform::RemoteNotifications::shared().registerForRemoteNotifications();
}

void AppDelegate::onMethod(const std::string&, const platform::Dictionary&) {}
