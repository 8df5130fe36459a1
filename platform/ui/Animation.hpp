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
};

}  // namespace platform::ui
