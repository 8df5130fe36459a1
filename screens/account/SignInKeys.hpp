#pragma once
#include <string>

// The outside services' keys the sign-in screen needs, read from the
// bundle's keys.plist (never from code). A missing file or key reads as "".
// The WeChat secret is never logged or shown.
struct SignInKeys {
    std::string qqAppId;
    std::string weChatAppId;
    std::string weChatAppSecret;

    static SignInKeys load();
};
