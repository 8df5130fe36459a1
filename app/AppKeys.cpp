/*
 * Builds `AppKeys` from the bundle's keys.plist. A missing resource, an unreadable file or a root
 * that is not a dictionary returns keys that are all empty. Each field takes its key's string
 * value, or "" when the key is absent.
 */
#include "app/AppKeys.hpp"

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PropertyList.hpp"

AppKeys AppKeys::load() {
    AppKeys keys;
    auto path = platform::Environment::current().pathForResource("keys", "plist");
    // An empty resource path skips reading altogether, and the result is handled the same way as a
    // failed read.
    auto root = path.empty() ? std::nullopt : platform::plist::readFile(path);
    if (!root || !root->asDictionary()) return keys;
    const auto& d = *root->asDictionary();
    auto text = [&](const char* key) {
        auto v = platform::find(d, key);
        return v ? v->stringValue() : std::string();
    };
    keys.shareKitAppKey = text("ShareKitAppKey");
    keys.weiboAppKey = text("WeiboAppKey");
    keys.weiboAppSecret = text("WeiboAppSecret");
    keys.weiboRedirectUri = text("WeiboRedirectURI");
    keys.qqAppId = text("QQAppId");
    keys.weChatAppId = text("WeChatAppId");
    keys.analyticsAppKey = text("AnalyticsAppKey");
    return keys;
}
