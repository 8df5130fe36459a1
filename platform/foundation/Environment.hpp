#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// Where the app lives and what the device says about itself. Shared
// instances read their folders, addresses and versions from here.
class Environment {
public:
    std::filesystem::path home;    // holds Documents, Caches and Library
    std::filesystem::path bundle;  // the app bundle (resources/)
    std::string apiBaseUrl = "http://127.0.0.1:8787/";
    // The application store's lookup service (update checks).
    std::string storeLookupBaseUrl = "https://itunes.apple.com/";
    // The open platforms' API hosts reached over HTTP by the outside sign-in.
    std::string weChatApiBaseUrl = "https://api.weixin.qq.com/";
    std::string weiboApiBaseUrl = "https://api.weibo.com/";
    std::string systemVersion = "8.1";
    Size screenSize{320, 568};

    std::filesystem::path documents() const { return home / "Documents"; }
    std::filesystem::path caches() const { return home / "Library" / "Caches"; }
    std::filesystem::path library() const { return home / "Library"; }
    // A resource of the bundle by name and type; empty when it is missing.
    std::filesystem::path pathForResource(const std::string& name, const std::string& type) const;

    // From the bundle's Info.plist: "CFBundleShortVersionString" and
    // "CFBundleDisplayName" (the empty text when unreadable).
    std::string shortVersion() const;
    std::string displayName() const;
    std::string bundleIdentifier() const;

    static Environment& current();
    // Installs an environment and creates its folders.
    static void install(Environment env);
    // Default: home under $XDG_DATA_HOME (or ~/.local/share)/matchday, the
    // bundle from the build tree.
    static Environment defaults();
    static std::filesystem::path defaultBundle();
};

// Shared instances register how to drop themselves, so a test can start
// from nothing; resetAll() runs the registered resets, newest first.
namespace shared {
void onReset(std::function<void()> reset);
void resetAll();
}  // namespace shared

}  // namespace platform
