/*
 * Gives out the process-wide Vibration through the shared-instance helper.
 */
#include "platform/services/Vibration.hpp"

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

Vibration& Vibration::shared() { return sharedInstance<Vibration>(); }

}  // namespace platform
