#pragma once
#include <string>

// Shared helpers used across the app; no state of their own.
class Tools {
public:
    Tools() = delete;

    // The sales-mode query: asks "isSaleing" and stores "isVerify" from the
    // reply's "data" ("1" YES, "2" NO, anything else leaves it). Failures are silent.
    static void isVerifyThrough();

    static bool isAutoPlayVideo();
    static bool onlyPlayVideoWithWifi();
    static std::string getAppVersion();
    static std::string appDisplayName();
};
