#include "platform/foundation/KillPoint.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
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
    if (a.arrival <= 0 || name != a.name) return;
    static std::atomic<long> arrivals{0};
    if (++arrivals != a.arrival) return;
    if (a.delayMicros <= 0) killNow();
    std::thread([delay = a.delayMicros] {
        timespec ts{delay / 1000000, (delay % 1000000) * 1000};
        ::nanosleep(&ts, nullptr);
        killNow();
    }).detach();
}

}  // namespace platform
