#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

// A remote notification kept in the notification centre: its payload and
// when it arrived (seconds since 1970 on the run loop's clock).
struct DeliveredPush {
    Dictionary payload;
    double arrived = 0;
};

// Registration with the push notification service, and the pushes it
// delivers. On system versions from 8.0 the app registers notification
// settings first and is called back (on the main loop) to register for
// remote notifications; below 8.0 it registers for remote notification
// types directly. Either registration hands the app its device token on
// the main loop: one token per app home, the same at every launch.
// A push reaches the app at once while it runs in front (it has set its
// receiver and is active); otherwise it waits in the notification centre,
// kept in a file in the app's Library, until the user opens it.
// Main thread only.
class RemoteNotifications {
public:
    using TokenReceiver = std::function<void(const Data& token)>;
    using Receiver = std::function<void(const Dictionary& payload)>;

    static RemoteNotifications& shared();
    RemoteNotifications();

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

    // The app's handlers: "did register with device token" and "did
    // receive remote notification".
    void setTokenReceiver(TokenReceiver receiver) { tokenReceiver_ = std::move(receiver); }
    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // This app home's device token (32 bytes).
    static Data deviceToken();

    // The push service delivers a push: to the app in front, else to the
    // notification centre.
    void deliver(const Dictionary& payload);
    // The notification centre's pushes, in arrival order.
    const std::vector<DeliveredPush>& delivered() const { return delivered_; }
    // The user taps the push at `index` of delivered(): the app comes to
    // the front with it, not active while it is handed over. False when
    // there is no such push or no app to hand it to.
    bool openDelivered(std::size_t index);
    // Takes the push at `index` out of the centre (a tap that launches the app).
    std::optional<Dictionary> takeDelivered(std::size_t index);

    static std::filesystem::path deliveredStorePath();

private:
    void handTokenLater();
    void save() const;

    int settingsTypes_ = 0;
    int legacyTypes_ = 0;
    bool registered_ = false;
    std::optional<int> userEnabled_;
    TokenReceiver tokenReceiver_;
    Receiver receiver_;
    std::vector<DeliveredPush> delivered_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted work checks it
};

}  // namespace platform
