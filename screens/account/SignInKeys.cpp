/*
 * Builds the sign-in keys from the bundled keys.plist, one string per key, and returns empty
 * fields when anything is absent.
 */
#include "screens/account/SignInKeys.hpp"

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PropertyList.hpp"

SignInKeys SignInKeys::load() {
    SignInKeys keys;
    auto path = platform::Environment::current().pathForResource("keys", "plist");
    auto root = path.empty() ? std::nullopt : platform::plist::readFile(path);
    // A missing resource, an unreadable file or a root that is not a dictionary all return the
    // keys empty.
    if (!root || !root->asDictionary()) return keys;
    const auto& d = *root->asDictionary();
    auto text = [&](const char* key) {
        const auto* v = platform::find(d, key);
        // A key that is absent or holds a non-string reads as "".
        return v && v->asString() ? *v->asString() : std::string();
    };
    keys.qqAppId = text("QQAppId");
    keys.weChatAppId = text("WeChatAppId");
    keys.weChatAppSecret = text("WeChatAppSecret");
    return keys;
}
