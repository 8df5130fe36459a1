#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Whether a host can be reached, and over what: the phone's reachability
// probe. Without a test's answer it reads the machine's interfaces: an up,
// non-loopback interface whose name starts with "wl" counts as Wi-Fi, any
// other up non-loopback interface as the mobile network, none as not
// reachable. The host is recorded but not resolved. Every probe is
// recorded so tests can tell whether one was made.
class Reachability {
public:
    enum Status : std::int64_t { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static Reachability& shared();
    Reachability() = default;
    ~Reachability();  // the switch goes back on with a fresh phone

    // Asks now, synchronously.
    Status currentStatusForHost(const std::string& host);

    // The phone's network switch: a fixed answer (none: back to the
    // machine's interfaces). NotReachable also cuts every request to the
    // outside (NetworkGate).
    void setStatus(std::optional<Status> status);
    std::vector<std::string> probedHosts() const;
    std::size_t probeCount() const;

    static Status statusFromInterfaces();

private:
    mutable std::mutex mutex_;
    std::optional<Status> fixed_;
    std::vector<std::string> probes_;
};

}  // namespace platform
