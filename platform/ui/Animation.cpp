#include "platform/ui/Animation.hpp"

#include <algorithm>
#include <memory>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"

namespace platform::ui {
namespace {
struct State {
    std::vector<Animation::Record> history;
    std::shared_ptr<std::size_t> pending = std::make_shared<std::size_t>(0);
    double runningUntil = 0;
};
State& state() {
    static State* s = [] {
        auto* st = new State();
        platform::shared::onReset([st] {
            st->history.clear();
            st->pending = std::make_shared<std::size_t>(0);
            st->runningUntil = 0;
        });
        return st;
    }();
    return *s;
}
}  // namespace

void Animation::animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion, double delay, unsigned options) {
    auto& loop = RunLoop::main();
    state().history.push_back({duration, delay, loop.now(), options});
    if (changes) changes();
    if (!completion) return;
    auto pending = state().pending;
    ++*pending;
    loop.after(std::max(0.0, delay) + std::max(0.0, duration), [pending, completion = std::move(completion)] {
        --*pending;
        completion(true);
    });
    // The changes are in place already: only an animation with a completion
    // still changes something when it ends, so only it counts as running
    // (noted after its timer is set, so the note ends no sooner).
    noteRunning(std::max(0.0, delay) + std::max(0.0, duration));
}

std::vector<Animation::Record> Animation::history() { return state().history; }
std::size_t Animation::pendingCompletions() { return *state().pending; }

void Animation::noteRunning(double seconds) {
    auto& until = state().runningUntil;
    until = std::max(until, RunLoop::main().now() + std::max(0.0, seconds));
}

double Animation::runningUntil() { return state().runningUntil; }

}  // namespace platform::ui
