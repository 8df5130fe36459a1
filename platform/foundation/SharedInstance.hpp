#pragma once
#include <memory>
#include <mutex>

#include "platform/foundation/Environment.hpp"

namespace platform {

// The one instance of T, made by make() on first use and dropped by
// shared::resetAll() (tests), after which the next use makes a new one.
// Each shared() function calls this from exactly one place.
template <class T, class Make>
T& sharedInstance(Make make) {
    static std::unique_ptr<T> instance;
    static std::once_flag registered;
    std::call_once(registered, [] { shared::onReset([] { instance.reset(); }); });
    if (!instance) instance = make();
    return *instance;
}

template <class T>
T& sharedInstance() {
    return sharedInstance<T>([] { return std::make_unique<T>(); });
}

}  // namespace platform
