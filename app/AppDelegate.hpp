#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/AppKeys.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/services/PushClient.hpp"

namespace platform::ui {
class Window;
}

// The application delegate: start-up, and (later) everything that reaches
// the app from outside.
class AppDelegate : public platform::PushClientDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    // Launch-option keys for a notification that launched the app.
    static constexpr const char* kLaunchLocalNotification = "UIApplicationLaunchOptionsLocalNotificationKey";
    static constexpr const char* kLaunchRemoteNotification = "UIApplicationLaunchOptionsRemoteNotificationKey";

    static constexpr std::uint64_t kURLCacheMemory = 4 * 1024 * 1024;
    static constexpr std::uint64_t kURLCacheDisk = 20 * 1024 * 1024;
    static constexpr const char* kNavigationBarTint = "ef0d00";
    static constexpr int kNotificationTypes = 7;  // badge, sound and alert
    static constexpr int kStoreIdentifier = 604118297;

    // The platform's part before start-up: the main storyboard's scenes.
    static void loadMainStoryboard();
    // The window with the storyboard's initial scene (the tab bar, home
    // tab first) as its root, made key and visible.
    static std::shared_ptr<platform::ui::Window> loadMainWindow();

    // Runs start-up in its fixed order; always answers YES.
    bool didFinishLaunchingWithOptions(const platform::Dictionary& launchOptions);

    // Life-cycle callbacks: state is written as it changes, so there is
    // nothing to do here.
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}
    void didRegisterUserNotificationSettings();

    void onMethod(const std::string& method, const platform::Dictionary& response) override;

    bool joinEvent = false;  // kept for compatibility; nothing reads it

    // The steps start-up ran, in order, for tests and the demo's log.
    const std::vector<std::string>& launchSteps() const { return steps_; }

private:
    void step(std::string name) { steps_.push_back(std::move(name)); }
    void writeFirstRunSettings();

    AppKeys keys_;
    std::vector<std::string> steps_;
};
