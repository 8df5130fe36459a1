#pragma once
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Registration with the push notification service. On system versions
// from 8.0 the app registers notification settings first and is called
// back (on the main loop) to register for remote notifications; below 8.0
// it registers for remote notification types directly.
class RemoteNotifications {
public:
    static RemoteNotifications& shared();

    void registerUserNotificationSettings(int types, std::function<void()> didRegister);
    void registerForRemoteNotifications();
    void registerForRemoteNotificationTypes(int types);

    int settingsTypes() const { return settingsTypes_; }  // 0: never registered
    int legacyTypes() const { return legacyTypes_; }      // 0: never registered
    bool isRegisteredForRemoteNotifications() const { return registered_; }
    // The types the user lets through in the system's settings: what the
    // app registered, unless a test plays the user changing them.
    int enabledRemoteNotificationTypes() const {
        return userEnabled_ ? *userEnabled_ : (settingsTypes_ | legacyTypes_);
    }
    void setEnabledRemoteNotificationTypes(int types) { userEnabled_ = types; }

private:
    int settingsTypes_ = 0;
    int legacyTypes_ = 0;
    bool registered_ = false;
    std::optional<int> userEnabled_;
};

}  // namespace platform
