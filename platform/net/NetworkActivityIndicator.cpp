#include "platform/net/NetworkActivityIndicator.hpp"

#include <memory>

#include "platform/foundation/Environment.hpp"

namespace platform {

NetworkActivityIndicator& NetworkActivityIndicator::shared() {
    static std::unique_ptr<NetworkActivityIndicator> instance;
    static const bool registered = [] {
        shared::onReset([] { instance.reset(); });
        return true;
    }();
    (void)registered;
    if (!instance) instance.reset(new NetworkActivityIndicator());
    return *instance;
}

}  // namespace platform
