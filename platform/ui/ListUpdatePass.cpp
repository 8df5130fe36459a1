#include "platform/ui/ListUpdatePass.hpp"

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/FatalError.hpp"

namespace platform::ui {

void ListUpdatePass::reloadData() {
    needsReload_ = true;
    if (reloadPosted_) return;
    std::weak_ptr<View> weak = weak_from_this();
    if (weak.expired()) return;  // still being built: the first query or layout loads it
    reloadPosted_ = true;
    RunLoop::main().post([weak] {
        auto list = std::static_pointer_cast<ListUpdatePass>(weak.lock());
        if (!list) return;
        list->reloadPosted_ = false;
        list->reloadIfNeeded();
    });
}

void ListUpdatePass::reloadIfNeeded() {
    // Inside a pass the reload waits for its end; the pass's state stays whole.
    if (needsReload_ && depth_ == 0 && !busy_) performReload();
}

void ListUpdatePass::performReload() {
    runPass([this] {
        resetForReload();
        layoutPass(true);
    });
}

void ListUpdatePass::resetForReload() {
    needsReload_ = false;
    deferred_.clear();  // the reload reads everything afresh
    counts_ = currentCounts();
    forgetForReload();
    computeLayout();
    clampOffsetToContent();
    relayoutAfter_ = false;  // the reload's own pass follows
}

void ListUpdatePass::runPass(const std::function<void()>& work) {
    auto keep = shared_from_this();
    busy_ = true;
    relayoutAfter_ = false;
    work();
    busy_ = false;
    applyDeferred();
}

void ListUpdatePass::applyUpdates(const std::vector<BatchUpdate>& updates) {
    for (auto& u : updates) moveRows(u);
    computeLayout();
    clampOffsetToContent();
    relayoutAfter_ = false;  // the pass below covers the move
    layoutPass(false);
}

void ListUpdatePass::applyDeferred() {
    // What the pass's callbacks asked for, now that it is over. Each round
    // is a pass of its own, whose callbacks may ask again; a list whose
    // callbacks never stop asking goes on at the next loop turn.
    constexpr int kRounds = 32;
    for (int round = 0; round < kRounds; ++round) {
        bool reload = needsReload_ && depth_ == 0;
        if (!reload && deferred_.empty() && !relayoutAfter_) return;
        busy_ = true;
        relayoutAfter_ = false;
        if (reload) {
            resetForReload();
            layoutPass(true);
        } else {
            auto updates = std::move(deferred_);
            deferred_.clear();
            applyUpdates(updates);
        }
        busy_ = false;
    }
    if (!deferred_.empty()) needsReload_ = true;
    if (needsReload_) reloadData();
    else if (relayoutAfter_) setNeedsLayout();
}

void ListUpdatePass::relayout(bool recompute) {
    if (busy_) {
        relayoutAfter_ = true;
        return;
    }
    runPass([this, recompute] {
        if (recompute) computeLayout();
        layoutPass(false);
    });
}

void ListUpdatePass::beginBatch() {
    if (depth_++ == 0) {
        batch_ = {};
        folded_ = needsReload_;
    }
}

void ListUpdatePass::endBatch() {
    if (depth_ == 0 || --depth_ > 0) return;
    if (folded_ || needsReload_) {
        lastUpdate_ = std::move(batch_);
        batch_ = {};
        needsReload_ = true;
        reloadIfNeeded();
        return;
    }
    applyBatch();
}

void ListUpdatePass::applyBatch() {
    auto keep = shared_from_this();
    auto newCounts = currentCounts();
    auto message = batch_.check(counts_, newCounts);
    lastUpdate_ = std::move(batch_);
    batch_ = {};
    if (!message.empty()) {
        fatalError(message);
        // Only reached when a handler let the process go on.
        needsReload_ = true;
        reloadIfNeeded();
        return;
    }
    counts_ = std::move(newCounts);
    moveSelection(lastUpdate_);
    if (busy_) {
        deferred_.push_back(lastUpdate_);
        return;
    }
    std::vector<BatchUpdate> updates{lastUpdate_};
    runPass([this, &updates] { applyUpdates(updates); });
}

void ListUpdatePass::layoutSubviews() {
    if (needsReload_) reloadIfNeeded();
    else relayout(false);
}

void ListUpdatePass::boundsDidChange() {
    if (!needsReload_) relayout(true);
}

void ListUpdatePass::contentOffsetDidChange() {
    if (!needsReload_) relayout(false);
}

}  // namespace platform::ui
