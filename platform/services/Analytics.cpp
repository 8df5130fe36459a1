/*
 * Records whether the client was started with a non-empty key, and counts every start call.
 */
#include "platform/services/Analytics.hpp"

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

Analytics& Analytics::shared() { return sharedInstance<Analytics>(); }

void Analytics::startWithAppKey(const std::string& appKey) {
    started_ = !appKey.empty();
    ++startCount_;
}

}  // namespace platform
