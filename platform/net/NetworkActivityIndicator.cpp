/*
 * Returns the single indicator, built on first use through the private constructor that only this
 * factory calls.
 */
#include "platform/net/NetworkActivityIndicator.hpp"

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

NetworkActivityIndicator& NetworkActivityIndicator::shared() {
    return sharedInstance<NetworkActivityIndicator>(
        [] { return std::unique_ptr<NetworkActivityIndicator>(new NetworkActivityIndicator()); });
}

}  // namespace platform
