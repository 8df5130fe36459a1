/*
 * Keeps the forward offset in an atomic double that the real clock adds, or hands the step to a
 * main loop running on a manual clock.
 */
#include "platform/foundation/PhoneClock.hpp"

#include <atomic>
#include <mutex>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"

namespace platform {

namespace {

std::atomic<double> forward{0};  // read by any thread that asks the time

}  // namespace

void PhoneClock::moveForward(double seconds) {
    static std::once_flag registered;
    // The reset hook is registered once, on the first call.
    std::call_once(registered, [] { shared::onReset([] { forward = 0; }); });
    // Also turns away zero, negative values and NaN.
    if (!(seconds > 0)) return;
    auto& loop = RunLoop::main();
    if (loop.usesManualClock()) return loop.advance(seconds);
    forward = forward.load() + seconds;
}

double PhoneClock::offset() { return forward.load(); }

}  // namespace platform
