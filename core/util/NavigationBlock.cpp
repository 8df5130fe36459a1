/*
 * Runs a completion once a navigation controller shows a chosen controller. One process-wide slot
 * holds the completion and its destination; the push and pop helpers fill it and make it the
 * controller's delegate. Its show callback compares each shown controller with the destination. A
 * new request replaces any pending one, even one on another navigation controller.
 */
#include "core/util/NavigationBlock.hpp"

#include "platform/foundation/Environment.hpp"

namespace NavigationBlock {
namespace {

struct Slots : platform::ui::NavigationControllerDelegate {
    Completion completion;
    std::shared_ptr<ViewController> destination;
    void didShowViewController(NavigationController&, const std::shared_ptr<ViewController>& vc, bool) override {
        NavigationBlock::didShowViewController(vc);
    }
};

std::shared_ptr<Slots>& slots() {
    // The slot is created once and never deleted, so it lives until the process ends.
    static auto* s = [] {
        auto* p = new std::shared_ptr<Slots>(std::make_shared<Slots>());
        // Between tests: forget the slots (the delegate object itself stays).
        platform::shared::onReset([p] {
            (*p)->completion = nullptr;
            (*p)->destination.reset();
        });
        return p;
    }();
    return *s;
}

// The controller below the visible one, or none when the root is visible.
std::shared_ptr<ViewController> belowVisible(NavigationController& nav) {
    auto& stack = nav.viewControllers();
    if (stack.size() < 2) return nullptr;
    return stack[stack.size() - 2];
}

}  // namespace

void setCompletionBlock(NavigationController& nav, Completion completion, std::shared_ptr<ViewController> destination) {
    auto& s = slots();
    s->completion = std::move(completion);
    s->destination = std::move(destination);
    nav.delegate = s;
}

void didShowViewController(const std::shared_ptr<ViewController>& shown) {
    auto& s = slots();
    // Other controllers shown on the way, or a show with nothing pending, leave the slot
    // untouched.
    if (!s->destination || shown != s->destination || !s->completion) return;
    // The destination is cleared before the run, so a completion that starts another navigation
    // can set a new one, and a repeated show does not run it twice.
    s->destination.reset();
    auto run = s->completion;  // stays stored, as the slot is only cleared of its destination
    run();
}

bool hasPendingDestination() { return slots()->destination != nullptr; }

void pushViewController(NavigationController& nav, const std::shared_ptr<ViewController>& vc, bool animated,
                        Completion completion) {
    if (completion) setCompletionBlock(nav, std::move(completion), vc);
    nav.pushViewController(vc, animated);
}

void popToViewController(NavigationController& nav, const std::shared_ptr<ViewController>& vc, bool animated,
                         Completion completion) {
    if (completion) setCompletionBlock(nav, std::move(completion), vc);
    nav.popToViewController(vc, animated);
}

void popViewControllerAnimated(NavigationController& nav, bool animated, Completion completion) {
    auto destination = belowVisible(nav);
    // With only the root visible there is nothing to pop, so nothing is popped and the completion
    // is dropped.
    if (!destination) return;
    if (completion) setCompletionBlock(nav, std::move(completion), destination);
    nav.popViewController(animated);
}

void popToRootViewControllerAnimated(NavigationController& nav, bool animated, Completion completion) {
    auto& stack = nav.viewControllers();
    if (stack.size() < 2) return;
    auto root = stack.front();
    if (completion) setCompletionBlock(nav, std::move(completion), root);
    nav.popToRootViewController(animated);
}

}  // namespace NavigationBlock
