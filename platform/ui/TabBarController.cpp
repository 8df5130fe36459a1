/*
 * Holds the tabs as child controllers and keeps the selected index in an Observable. Each change
 * of tabs or index goes through showSelected. It swaps the child views and runs the children's
 * appearance calls itself, because managesChildAppearance is true.
 */
#include "platform/ui/TabBarController.hpp"

namespace platform::ui {

// from is taken before tabs_ is replaced, so showSelected compares the old selected child with the
// new one. An index past the end resets to 0 and notifies observers. With an empty list the index
// is 0 but nothing is selected.
void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
    auto from = selectedViewController();
    for (auto& old : tabs_) old->removeFromParentViewController();
    tabs_ = std::move(vcs);
    for (auto& vc : tabs_) addChildViewController(vc);
    if (selected_.get() >= static_cast<long>(tabs_.size())) selected_.set(0);
    showSelected(from);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    auto i = selected_.get();
    if (i < 0 || i >= static_cast<long>(tabs_.size())) return nullptr;
    return tabs_[static_cast<std::size_t>(i)];
}

// Re-setting the current index still notifies observers; showSelected then returns early if the
// view is already in place.
void TabBarController::setSelectedIndex(long i) {
    if (i < 0 || i >= static_cast<long>(tabs_.size())) return;
    auto from = selectedViewController();
    selected_.set(i);
    showSelected(from);
}

// The child's frame leaves room for the bar. With bounds 667 high and a visible 49 pt bar, the
// child is 618 high; with the bar hidden it is 667. The child view is inserted at index 0, below
// other subviews. Appearance calls run in order: from will-disappear, view swap, to will-appear,
// then from ends before to. They run only while this controller is visible.
void TabBarController::showSelected(std::shared_ptr<ViewController> from) {
    auto to = selectedViewController();
    if (from == to && (!to || !isViewLoaded() || to->view()->superview() == view())) return;
    bool shown = isVisible();
    if (shown && to) to->loadViewIfNeeded();
    if (shown && from && from != to) from->beginAppearanceTransition(false, false);
    if (isViewLoaded()) {
        if (from && from != to && from->isViewLoaded()) from->view()->removeFromSuperview();
        if (to) {
            auto v = to->view();
            auto b = view()->bounds();
            v->setFrame({0, 0, b.width, b.height - (bar_.hidden ? 0 : bar_.height)});
            view()->insertSubview(v, 0);
        }
    }
    if (shown && to && from != to) to->beginAppearanceTransition(true, false);
    if (shown && from && from != to) from->endAppearanceTransition();
    if (shown && to && from != to) to->endAppearanceTransition();
}

// didSelectViewController runs even when the tapped tab was already selected.
bool TabBarController::tapTab(long i) {
    if (i < 0 || i >= static_cast<long>(tabs_.size())) return false;
    auto vc = tabs_[static_cast<std::size_t>(i)];
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (d && !d->shouldSelectViewController(*this, vc)) return false;
    setSelectedIndex(i);
    if (d) d->didSelectViewController(*this, vc);
    return true;
}

// Passing no previous child makes showSelected put the selected child's view into the freshly
// loaded view.
void TabBarController::loadView() {
    ViewController::loadView();
    showSelected(nullptr);
}

// Only the selected tab takes part in appearance forwarding.
std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

}  // namespace platform::ui
