/*
 * Keeps a stack of child controllers and shows only the top one's view inside its own view, below
 * a 64-point band unless the bar is hidden. Each push, pop and stack replacement first finishes
 * any pending transition, then changes stack_ and the child links, then calls transition.
 * transition sends the leaving and arriving controllers their appearance and parent calls in a
 * fixed order, split between now and the completion that startTransition runs. Rotation questions
 * go to the top controller only while the app-wide flag set by setRotationFollowsTopController is
 * on.
 */
#include "platform/ui/NavigationController.hpp"

#include <algorithm>

#include "platform/foundation/Environment.hpp"

namespace platform::ui {
namespace {
// A function-local static shared by every navigation controller; false until
// setRotationFollowsTopController changes it.
bool& rotationFollowsTop() {
    static bool follow = false;
    return follow;
}
}  // namespace

void NavigationController::setRotationFollowsTopController(bool follow) { rotationFollowsTop() = follow; }

std::shared_ptr<NavigationController> NavigationController::withRoot(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    // A null root leaves the stack empty.
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

void NavigationController::loadView() {
    ViewController::loadView();
    placeTopView();
}

void NavigationController::placeTopView() {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    auto container = view();
    // Views of stacked controllers other than the top that still sit in the container are taken
    // out. Views placed in other superviews are left alone.
    for (auto& vc : stack_)
        if (vc != top && vc->isViewLoaded() && vc->view()->superview() == container) vc->view()->removeFromSuperview();
    if (!top) return;
    auto v = top->view();
    // Example: a 320×480 container with the bar shown gives the top view the frame (0, 64, 320,
    // 416).
    double barH = barHidden_ ? 0 : 64;  // status bar and navigation bar
    auto b = container->bounds();
    v->setFrame({0, barH, b.width, b.height - barH});
    // Added once; a view already in place only gets its new frame.
    if (v->superview() != container) container->addSubview(v);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    auto top = topViewController();
    if (top) return {top};
    return {};
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;
    barHidden_ = hidden;
    placeTopView();
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      std::vector<std::shared_ptr<ViewController>> added,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool animated) {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // Appearance calls are sent only while this controller is visible and the top actually
    // changes.
    bool shown = isVisible() && from != to;
    // As on the phone: what leaves the stack hears it first, before any appearance call.
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    if (shown && to) to->loadViewIfNeeded();  // as on the phone: loaded before anyone hears of the move
    if (shown && from) from->beginAppearanceTransition(false, animated);
    if (isViewLoaded()) {
        placeTopView();
        // A popped controller is no longer in stack_, so placeTopView leaves its view in place.
        // Without animation it leaves here at once; with animation it stays until the completion
        // removes it.
        if (from && from != to && from->isViewLoaded() && from->view()->superview() == view() && !animated)
            from->view()->removeFromSuperview();
    }
    if (shown && to) to->beginAppearanceTransition(true, animated);
    if (auto d = delegate.lock(); d && to) d->willShowViewController(*this, to, animated);
    std::weak_ptr<NavigationController> weak = self;
    // The completion holds this controller only weakly, so if it is gone by then no end calls are
    // sent.
    startTransition(animated, [weak, from, to, added, removed, shown, animated] {
        auto nav = weak.lock();
        if (!nav) return;
        // The old view may already have been removed by the non-animated path; this only removes
        // it if it is still here and no longer the top.
        if (from && from != nav->topViewController() && from->isViewLoaded() &&
            from->view()->superview() == nav->view())
            from->view()->removeFromSuperview();
        // A popped page is out of the stack and has no navigation controller
        // by the time it hears did-disappear, so it cannot pop another.
        for (auto& r : removed)
            if (r->parentViewController() == nav) r->removeFromParentViewController();
        // Order at the end: disappear ends, then appear ends, then added controllers hear didMove.
        // The parent check skips any that another change has taken out meanwhile.
        if (shown && from) from->endAppearanceTransition();
        if (shown && to) to->endAppearanceTransition();
        for (auto& a : added)
            if (a->parentViewController() == nav) a->didMoveToParentViewController(nav);
        if (auto d = nav->delegate.lock(); d && to && nav->isVisible()) d->didShowViewController(*nav, to, animated);
    });
}

bool NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    // Refuses null, a controller already in the stack and this controller itself, before anything
    // changes.
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc.get() == this) return false;
    // Any transition still pending is finished before the stack changes, so two transitions never
    // overlap.
    finishPendingTransition();
    auto from = topViewController();
    stack_.push_back(vc);
    addChildViewController(vc);
    transition(from, vc, {vc}, {}, animated);
    return true;
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root is never popped: with fewer than two controllers nothing changes and null is
    // returned.
    if (stack_.size() < 2) return nullptr;
    finishPendingTransition();
    auto from = stack_.back();
    stack_.pop_back();
    transition(from, topViewController(), {}, {from}, animated);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    // Not in the stack, or already on top: nothing is popped and the result is empty.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishPendingTransition();
    // Example: stack A, B, C, D with vc B gives popped C, D and leaves A, B; from is D.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(from, vc, {}, popped, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    // An empty stack returns nothing. A one-controller stack goes on to popToViewController, which
    // returns empty because the root is on top.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    finishPendingTransition();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Removed are old controllers absent from the new list. Added are new ones not yet children of
    // this controller, so kept controllers hear no parent calls.
    for (auto& old : stack_)
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) removed.push_back(old);
    std::vector<std::shared_ptr<ViewController>> added;
    for (auto& vc : vcs)
        if (vc->parentViewController().get() != this) added.push_back(vc);
    stack_ = std::move(vcs);
    // addChildViewController is called for each controller in the new stack, kept ones included.
    for (auto& vc : stack_) addChildViewController(vc);
    transition(from, topViewController(), added, removed, animated);
}

bool NavigationController::shouldAutorotate() const {
    auto top = topViewController();
    // Parses as (flag && top) ? top's answer : the base answer, so with no top controller the base
    // answer is used.
    return rotationFollowsTop() && top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return rotationFollowsTop() && top ? top->supportedInterfaceOrientations()
                                       : ViewController::supportedInterfaceOrientations();
}

InterfaceOrientation NavigationController::preferredInterfaceOrientationForPresentation() const {
    auto top = topViewController();
    return rotationFollowsTop() && top ? top->preferredInterfaceOrientationForPresentation()
                                       : ViewController::preferredInterfaceOrientationForPresentation();
}

}  // namespace platform::ui
