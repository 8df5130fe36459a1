#include "platform/services/RemoteNotifications.hpp"

#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"

namespace platform {

RemoteNotifications& RemoteNotifications::shared() { return sharedInstance<RemoteNotifications>(); }

void RemoteNotifications::registerUserNotificationSettings(int types, std::function<void()> didRegister) {
    settingsTypes_ = types;
    // The user's answer arrives later, never inside the call.
    if (didRegister) RunLoop::main().post(std::move(didRegister));
}

void RemoteNotifications::registerForRemoteNotifications() { registered_ = true; }

void RemoteNotifications::registerForRemoteNotificationTypes(int types) {
    legacyTypes_ = types;
    registered_ = true;
}

}  // namespace platform
