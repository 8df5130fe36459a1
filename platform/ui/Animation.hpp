#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// View animations, headless: the changes are applied at once, the
// duration is recorded and the completion runs (finished = true) after
// delay + duration on the run loop's clock, never inside the call.
class Animation {
public:
    struct Record {
        double duration = 0;
        double delay = 0;
        double startedAt = 0;  // run-loop clock
        unsigned options = 0;
    };
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {}, double delay = 0,
                        unsigned options = 0);
    // What ran, oldest first; cleared between tests.
    static std::vector<Record> history();
    static std::size_t pendingCompletions();
    // A transition or other timed change of the screen that runs without a
    // record (a push, a pop, an animated scroll, a list's rows or footer
    // due in a moment): it counts as running for that long.
    static void noteRunning(double seconds);
    // When the last animation with a completion, or transition, started
    // so far ends, on the run loop's clock (0: none ever ran): until then
    // the screen may still change. One without a completion changes
    // nothing more (its final values are applied at once).
    static double runningUntil();
};

}  // namespace platform::ui
