#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

// A notification the app asks the system to show at a given time.
struct LocalNotification {
    std::optional<Date> fireDate;  // none: fires at once
    std::string timeZone;          // zone the fire date was set in; empty: absolute time
    std::string alertBody;
    std::string soundName;  // empty: silent
    std::int64_t applicationIconBadgeNumber = 0;
    Dictionary userInfo;

    bool operator==(const LocalNotification&) const = default;
};

inline constexpr const char* kLocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

// The system's scheduler of the app's local notifications. It keeps the
// pending ones in a file in the app's Library, so they outlive a restart,
// and lets the clock fire them. A fired notification reaches the app when
// the user opens it (a test does so with fire() or open()).
class LocalNotifications {
public:
    using Receiver = std::function<void(const LocalNotification&)>;

    static LocalNotifications& shared();

    void schedule(LocalNotification notification);
    // Cancels every pending notification equal to this one.
    void cancel(const LocalNotification& notification);
    void cancelAll();
    // Pending notifications in the order they were scheduled; those whose
    // fire date has come on the run loop's clock have fired and are gone.
    std::vector<LocalNotification> scheduled();
    // Fired notifications, in firing order.
    std::vector<LocalNotification> delivered();

    // The app's handler for an opened notification (the application
    // delegate's "did receive local notification").
    void setReceiver(Receiver receiver);

    // Test driver: the pending notification at `index` of scheduled() fires
    // now and the user opens it. False when there is no such notification.
    bool fire(std::size_t index);
    // Test driver: the user opens a notification that has fired.
    void open(const LocalNotification& notification);

    static std::filesystem::path storePath();
    // The device's time-zone name ($TZ, else /etc/localtime, else "UTC").
    static std::string systemTimeZoneName();

    LocalNotifications();

private:
    void collectDueLocked();
    void saveLocked() const;

    std::mutex mutex_;
    std::vector<LocalNotification> pending_;
    std::vector<LocalNotification> delivered_;
    Receiver receiver_;
};

}  // namespace platform
