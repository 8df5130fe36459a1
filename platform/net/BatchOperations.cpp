/*
 * Keeps one batch's shared state. Each operation's end observer counts the ending, reports
 * progress and tries to complete. The closing operation's start marks the batch started and posts
 * a completion check to the main loop. The completion runs at most once, only after start and only
 * when every operation has ended, and it gets whichever operations are still alive.
 */
#include "platform/net/BatchOperations.hpp"

#include "platform/foundation/RunLoop.hpp"

namespace platform {

struct BatchState : std::enable_shared_from_this<BatchState> {
    std::vector<std::weak_ptr<DownloadOperation>> operations;
    BatchOperations::Progress progress;
    BatchOperations::Completion completion;
    std::size_t ended = 0;
    bool started = false;
    bool completed = false;

    void completeIfDone() {
        // An ending before start is only counted, and the check posted by start then completes.
        // With an empty list, ended 0 equals size 0, so that posted check completes at once.
        if (!started || completed || ended < operations.size()) return;
        completed = true;
        BatchOperations::Operations alive;
        for (auto& weak : operations) {
            if (auto op = weak.lock()) alive.push_back(op);
        }
        // Setting the completed flag and emptying the completion before the call keep it to one
        // run, even if it re-enters.
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(alive);
    }
};

void BatchCompletionOperation::start() {
    if (state_->started) return;
    state_->started = true;
    // Never inside the caller's own call.
    std::weak_ptr<BatchState> weak = state_;
    // The posted check holds the state weakly: if nothing else holds the state by then, the check
    // does nothing.
    RunLoop::main().post([weak] {
        if (auto state = weak.lock()) state->completeIfDone();
    });
}

bool BatchCompletionOperation::isFinished() const { return state_->completed; }

std::shared_ptr<BatchCompletionOperation> BatchOperations::batchOfOperations(const Operations& operations,
                                                                           Progress progress, Completion completion) {
    auto state = std::make_shared<BatchState>();
    state->progress = std::move(progress);
    state->completion = std::move(completion);
    for (auto& op : operations) {
        state->operations.push_back(op);
        // Runs in the operation's own end delivery, right after its callbacks.
        op->addEndObserver([state](DownloadOperation&) {
            ++state->ended;
            if (state->progress) state->progress(state->ended, state->operations.size());
            state->completeIfDone();
        });
    }
    return std::make_shared<BatchCompletionOperation>(state);
}

}  // namespace platform
