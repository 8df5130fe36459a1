#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.hpp"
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
// pending ones and the notification centre's in files in the app's Library,
// so they outlive a restart.
// A notification comes due on the main run loop's clock, by a timer at its
// fire date: while the app runs in front (it has set its receiver and is
// active) it is handed to the app there and then; otherwise it stays in
// the notification centre until the user opens it (openDelivered()), which
// hands it to the app as a tap there would, the app not active meanwhile.
// May be called from any thread; the receiver runs on the main thread.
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
    // The notification centre: fired ones never opened, in firing order.
    std::vector<LocalNotification> delivered();
    // Every notification handed to the app, in order (a test's record).
    std::vector<LocalNotification> opened();

    // The app's handler (the application delegate's "did receive local
    // notification"). Setting it means the app runs: what came due before
    // stays in the notification centre, what comes due later reaches it.
    void setReceiver(Receiver receiver);

    // The user taps the notification at `index` of delivered(). False when
    // there is no such notification or no app to hand it to.
    bool openDelivered(std::size_t index);
    // Takes notification `index` of delivered() out of the centre (a tap
    // that launches the app with it); none when there is no such one.
    std::optional<LocalNotification> takeDelivered(std::size_t index);
    // Test driver: the pending notification at `index` of scheduled() fires
    // now and the user opens it. False when there is no such notification.
    bool fire(std::size_t index);
    // Test driver: the user opens a notification that has fired.
    void open(const LocalNotification& notification);

    static std::filesystem::path storePath();
    // The notification centre's list, kept as the system keeps it.
    static std::filesystem::path deliveredStorePath();
    // The device's time-zone name ($TZ, else /etc/localtime, else "UTC").
    static std::string systemTimeZoneName();

    LocalNotifications();
    ~LocalNotifications();
    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

private:
    // Moves the due pending ones out, in firing order; the caller saves.
    std::vector<LocalNotification> takeDueLocked();
    void collectDueLocked();
    void saveLocked() const;
    // Main thread: the timer for the next pending fire date.
    void arm();
    void armFromAnyThread();
    // The timer's work: due ones to the app in front, else to the centre.
    void deliverDue();
    bool appInFront() const;

    std::mutex mutex_;
    std::vector<LocalNotification> pending_;
    std::vector<LocalNotification> delivered_;
    std::vector<LocalNotification> opened_;
    Receiver receiver_;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted work checks it
};

}  // namespace platform
