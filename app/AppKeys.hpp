#pragma once
#include <string>

// Keys of the outside services, read from the bundle's keys.plist so that
// none of them lives in code. A missing file or key reads as "".
struct AppKeys {
    std::string shareKitAppKey;
    std::string weiboAppKey;
    std::string weiboAppSecret;
    std::string weiboRedirectUri;
    std::string qqAppId;
    std::string weChatAppId;
    std::string analyticsAppKey;

    static AppKeys load();
};
