/*
 * Small controls whose state changes only through setters and test drivers; the drivers refuse
 * when touches are not accepted and send ValueChanged when they act.
 */
#include "platform/ui/SmallControls.hpp"

#include <algorithm>
#include <cmath>

namespace platform::ui {

bool Switch::toggle() {
    if (!acceptsTouches()) return false;
    on_ = !on_;
    sendActions(ControlEvent::ValueChanged);
    return true;
}

ActivityIndicator::ActivityIndicator(Style style)
    : View(style == WhiteLarge ? Rect{0, 0, 37, 37} : Rect{0, 0, 20, 20}), style_(style) {
    // Starts hidden when hidesWhenStopped (true by default), so it shows only once started.
    hidden = hidesWhenStopped;
    opaque = false;
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    hidden = false;
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped) hidden = true;
}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Re-clamps the current page to the new count, e.g. 3 pages and page 5 give 2.
    setCurrentPage(current_);
    if (hidesForSinglePage) hidden = pages_ <= 1;
}

void PageControl::setCurrentPage(int p) { current_ = std::clamp(p, 0, std::max(0, pages_ - 1)); }

bool RefreshControl::pull() {
    if (refreshing_ || !acceptsTouches()) return false;
    refreshing_ = true;
    sendActions(ControlEvent::ValueChanged);
    return true;
}

void ProgressView::setProgress(float p, bool) {
    // p != p holds only for NaN.
    progress_ = p != p ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}

}  // namespace platform::ui
