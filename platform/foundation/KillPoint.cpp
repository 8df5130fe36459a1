#include "platform/foundation/KillPoint.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {
namespace {

struct Aim {
    std::string name;
    long arrival = 0;  // 0: no aim
    long delayMicros = 0;
};

// Read once: the setting is fixed for the life of the process.
const Aim& aim() {
    static const Aim parsed = [] {
        Aim a;
        const char* text = std::getenv("MATCHDAY_KILL_AT");
        if (!text || !*text) return a;
        std::string s = text;
        auto first = s.find(':');
        if (first == std::string::npos) return a;
        a.name = s.substr(0, first);
        auto second = s.find(':', first + 1);
        a.arrival = std::strtol(s.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
        if (second != std::string::npos) a.delayMicros = std::strtol(s.c_str() + second + 1, nullptr, 10);
        return a;
    }();
    return parsed;
}

[[noreturn]] void killNow() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
}

}  // namespace

void killPoint(std::string_view name) {
    const Aim& a = aim();
    if (a.arrival <= 0) return;
    // A delayed kill comes from a thread that is already running and
    // watching the clock: starting one at the point would take longer than
    // the write the kill is meant to land in.
    static std::atomic<std::int64_t> killAt{0};  // steady-clock nanoseconds; 0: not armed
    static const bool watching = [&a] {
        if (a.delayMicros <= 0) return false;
        std::thread([] {
            for (;;) {
                const std::int64_t at = killAt.load();
                if (at != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= at) killNow();
                if (at == 0) std::this_thread::yield();
            }
        }).detach();
        return true;
    }();
    if (name != a.name) return;
    static std::atomic<long> arrivals{0};
    if (++arrivals != a.arrival) return;
    if (!watching) killNow();
    killAt = std::chrono::steady_clock::now().time_since_epoch().count() + std::int64_t(a.delayMicros) * 1000;
}

}  // namespace platform
