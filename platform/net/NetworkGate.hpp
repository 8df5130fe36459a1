#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/foundation/Error.hpp"

namespace platform {

// The phone's network switch as every HTTP user meets it (the HTTP client,
// downloads, the web view, pictures, the player). With the network off
// every request to the outside fails at once with the not-connected error;
// only the app's own loopback servers (HttpServer) still answer. Servers
// of other programs count as the outside even on 127.0.0.1. May be asked
// from any thread.
class NetworkGate {
public:
    // Set by the phone's network switch (Reachability::setStatus).
    static void setOff(bool off);
    static bool isOff() { return off_.load(); }
    // Counts the switch's moves, so a transfer loop re-checks only then.
    static std::uint64_t generation() { return generation_.load(); }
    // Whether the switch moved since `seen` (brought up to date) and is now
    // off: when a transfer loop cuts the requests it runs to the outside.
    static bool switchedOffSince(std::uint64_t& seen) {
        auto now = generation();
        if (now == seen) return false;
        seen = now;
        return isOff();
    }

    // Whether a request to `url` is refused now.
    static bool refuses(const std::string& url);
    // Whether `url` names one of the app's own running loopback servers.
    static bool isOwnServer(const std::string& url);

    // The app's own servers register the ports they listen on.
    static void addOwnPort(std::uint16_t port);
    static void removeOwnPort(std::uint16_t port);

private:
    static std::atomic<bool> off_;
    static std::atomic<std::uint64_t> generation_;
};

}  // namespace platform
