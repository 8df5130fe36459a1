/*
 * Shows toasts over host views and keeps a process-wide record of them, capped at 500, which all,
 * showing and latest read. hide runs the completion at most once after removing the toast. The
 * delayed form schedules hide on the main run loop through a weak reference and replaces any
 * pending timer. A toast orphaned by its host's destruction with no pending hide is dropped from
 * the record.
 */
#include "platform/ui/Toast.hpp"

#include <algorithm>

#include "platform/foundation/Environment.hpp"

namespace platform::ui {
namespace {
constexpr std::size_t kRecordLimit = 500;

std::vector<std::shared_ptr<Toast>>& recorded() {
    // The list is never deleted. On reset it is moved out first, so the record is already empty
    // when the old toasts' completions are dropped, and their captures are freed even if callers
    // still hold those toasts.
    static auto* list = [] {
        auto* l = new std::vector<std::shared_ptr<Toast>>();
        platform::shared::onReset([l] {
            auto old = std::move(*l);
            l->clear();
            for (auto& t : old) t->completion = nullptr;
        });
        return l;
    }();
    return *list;
}
}  // namespace

std::shared_ptr<Toast> Toast::show(const std::shared_ptr<View>& host, bool) {
    // Uses the host's bounds so the toast covers the host. With no host the frame is empty and the
    // toast is not added anywhere.
    auto t = View::make<Toast>(host ? host->bounds() : Rect{});
    t->host_ = host;
    if (host) host->addSubview(t);
    t->showing_ = true;
    t->shownAt_ = RunLoop::main().now();
    auto& list = recorded();
    // A long run keeps the most recent records: the oldest hidden one goes
    // first, else the oldest of all (a toast never hidden must not pin its
    // completion's captures for the life of the process).
    if (list.size() >= kRecordLimit) {
        auto it = std::find_if(list.begin(), list.end(), [](auto& x) { return !x->showing_; });
        // One removal per show keeps the list at the limit, since it only grows one entry at a
        // time.
        list.erase(it != list.end() ? it : list.begin());
    }
    list.push_back(t);
    return t;
}

void Toast::superviewWasDestroyed() {
    // Skips when the toast is already hidden, its host still lives, or a valid timer will hide it.
    if (!showing_ || hostView() || (hideTimer_ && hideTimer_->isValid())) return;
    // Nobody can see or hide it any more.
    auto keep = std::static_pointer_cast<Toast>(shared_from_this());
    showing_ = false;
    completion = nullptr;
    hideTimer_.reset();
    std::erase(recorded(), keep);
}

void Toast::setLabelText(std::string t) {
    labelText = std::move(t);
    // Every set is appended, even when the value repeats.
    texts_.push_back(labelText);
}

void Toast::setDetailsLabelText(std::string t) {
    detailsLabelText = std::move(t);
    texts_.push_back(detailsLabelText);
}

void Toast::hide(bool) {
    // An immediate hide also cancels a pending delayed hide.
    if (hideTimer_) hideTimer_->invalidate();
    hideTimer_.reset();
    // A second hide does nothing, so the completion runs at most once.
    if (!showing_) return;
    auto keep = std::static_pointer_cast<Toast>(shared_from_this());
    showing_ = false;
    hidden = true;
    if (removeFromSuperViewOnHide) removeFromSuperview();
    // Taken out before the call, so a completion that hides again finds nothing to run.
    auto done = std::move(completion);
    completion = nullptr;
    if (done) done();
}

void Toast::hide(bool animated, double afterDelay) {
    hideDelay_ = afterDelay;
    if (hideTimer_) hideTimer_->invalidate();
    // Weak, so the timer does not keep the toast alive. A toast destroyed before the delay ends is
    // simply not hidden.
    std::weak_ptr<View> weak = weak_from_this();
    hideTimer_ = RunLoop::main().after(afterDelay, [weak, animated] {
        if (auto t = std::static_pointer_cast<Toast>(weak.lock())) t->hide(animated);
    });
}

std::vector<std::shared_ptr<Toast>> Toast::all() { return recorded(); }

std::vector<std::shared_ptr<Toast>> Toast::showing() {
    std::vector<std::shared_ptr<Toast>> out;
    for (auto& t : recorded())
        if (t->showing_) out.push_back(t);
    return out;
}

std::shared_ptr<Toast> Toast::latest() { return recorded().empty() ? nullptr : recorded().back(); }

}  // namespace platform::ui
