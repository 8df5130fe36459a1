/*
 * Answers reachability from a status fixed by setStatus or, without one, from the machine's
 * network interfaces, and records every host asked about. setStatus also moves NetworkGate's
 * switch and wakes HttpEngine and the download engine so their loops notice. mutex_ guards fixed_
 * and the probe list.
 */
#include "platform/net/Reachability.hpp"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

#include "platform/foundation/SharedInstance.hpp"
#include "platform/net/DownloadEngine.hpp"
#include "platform/net/HttpEngine.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform {

Reachability& Reachability::shared() { return sharedInstance<Reachability>(); }

Reachability::Status Reachability::currentStatusForHost(const std::string& host) {
    std::optional<Status> fixed;
    {
        std::lock_guard lock(mutex_);
        probes_.push_back(host);
        fixed = fixed_;
    }
    // The interfaces are read outside the lock.
    return fixed ? *fixed : statusFromInterfaces();
}

void Reachability::setStatus(std::optional<Status> status) {
    std::lock_guard lock(mutex_);
    fixed_ = status;
    // Only the phone's switch cuts requests; the machine's own state ("real")
    // is left to the real network.
    NetworkGate::setOff(status == NotReachable);
    HttpEngine::wakeUp();
    download::DownloadEngine::shared().wakeUp();
}

// Destruction turns the switch back on, so a destroyed instance leaves no request refused.
Reachability::~Reachability() { NetworkGate::setOff(false); }

std::vector<std::string> Reachability::probedHosts() const {
    std::lock_guard lock(mutex_);
    return probes_;
}

std::size_t Reachability::probeCount() const {
    std::lock_guard lock(mutex_);
    return probes_.size();
}

Reachability::Status Reachability::statusFromInterfaces() {
    ifaddrs* list = nullptr;
    // If the interface list cannot be read, the answer is NotReachable.
    if (getifaddrs(&list) != 0) return NotReachable;
    Status best = NotReachable;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Skips unnamed, down and loopback interfaces.
        if (!i->ifa_name || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        // The first up interface whose name starts with "wl" gives ReachableViaWiFi and ends the
        // scan. Any other up interface gives ReachableViaWWAN unless a "wl" one comes later.
        if (std::strncmp(i->ifa_name, "wl", 2) == 0) {
            best = ReachableViaWiFi;
            break;
        }
        best = ReachableViaWWAN;
    }
    freeifaddrs(list);
    return best;
}

}  // namespace platform
