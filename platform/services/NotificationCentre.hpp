#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

// The phone's notification centre as a person sees it: the app's local
// notifications that fired while it was not in front and the pushes that
// arrived meanwhile, never opened, in the order they came. It keeps
// nothing itself; the two services keep their own. Main thread only.
class NotificationCentre {
public:
    // Launch-option keys of a notification that launched the app.
    static constexpr const char* kLaunchLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
    static constexpr const char* kLaunchRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

    struct Entry {
        bool remote = false;
        double date = 0;   // fire date or arrival, seconds since 1970
        std::string text;  // what it says
        std::string path;  // its "url", if any
    };
    static std::vector<Entry> entries();
    // The user taps entry `index` while the app runs: it comes to the
    // front with it. False when there is no such entry or no app.
    static bool open(std::size_t index);
    // The user taps entry `index` while the app is not running: it leaves
    // the centre and becomes the launch options of the app it starts.
    static std::optional<Dictionary> takeForLaunch(std::size_t index);
};

}  // namespace platform
