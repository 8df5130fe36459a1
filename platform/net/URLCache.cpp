/*
 * Keeps the process-wide URL cache in a lazily filled, never-deleted slot. The reset hook empties
 * the slot, so the next shared() builds a fresh cache; setShared() replaces it outright.
 */
#include "platform/net/URLCache.hpp"

#include "platform/foundation/Environment.hpp"

namespace platform {

namespace {
std::shared_ptr<URLCache>& slot() {
    static auto* cache = new std::shared_ptr<URLCache>();
    static bool registered = false;
    if (!registered) {
        registered = true;
        shared::onReset([] { slot().reset(); });
    }
    return *cache;
}
}  // namespace

std::shared_ptr<URLCache> URLCache::shared() {
    auto& s = slot();
    if (!s) s = std::make_shared<URLCache>();
    return s;
}

void URLCache::setShared(std::shared_ptr<URLCache> cache) { slot() = std::move(cache); }

}  // namespace platform
