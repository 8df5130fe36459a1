/*
 * Moves a view's content under its bounds: the offset is kept both as the bounds origin and in an
 * observable, and every path that moves it (plain sets, rect reveals, test drags and flicks,
 * status-bar taps) ends in setContentOffset, which lays out, tells the delegate and schedules the
 * end-of-animation call. Reveals and flicks clamp into minContentOffset..maxContentOffset; drags
 * do not.
 */
#include "platform/ui/ScrollView.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Animation.hpp"

namespace platform::ui {

// Example: content height 1000, bottom inset 50 and bounds height 600 give 450; content of 300
// gives -250, raised to -64 with a top inset of 64, so short content rests at the top.
Point ScrollView::maxContentOffset() const {
    auto b = bounds();
    return {std::max(-contentInset.left, contentSize.width + contentInset.right - b.width),
            std::max(-contentInset.top, contentSize.height + contentInset.bottom - b.height)};
}

void ScrollView::setContentOffset(Point p, bool animated) {
    // Held so the view outlives a delegate or observer that drops its last other owner during the
    // callbacks.
    auto keep = shared_from_this();
    // Compared before the set, so an animated set to the current offset schedules no
    // end-of-animation call.
    bool changed = !(p == offset_.get());
    boundsOrigin_ = p;
    offset_.set(p);
    contentOffsetDidChange();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
    if (animated && changed) {
        std::weak_ptr<View> weak = keep;
        // A weak capture lets the view go before the timer fires; the delegate is then not told.
        RunLoop::main().after(0.3, [weak] {
            auto v = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!v) return;
            if (auto d = v->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*v);
        });
        Animation::noteRunning(0.3);
    }
}

void ScrollView::clampOffsetToContent() {
    if (dragging_) return;
    auto mx = maxContentOffset();
    Point p = contentOffset();
    Point q{std::min(p.x, mx.x), std::min(p.y, mx.y)};
    if (!(q == p)) setContentOffset(q);
}

void ScrollView::scrollRectToVisible(Rect r, bool animated) {
    auto b = bounds();
    Point p = contentOffset();
    // Only an edge that is out of view moves the offset, e.g. offset 0, height 500 and a rect at
    // 600 of height 100 give 200, bottom edges aligned.
    if (r.y < p.y) p.y = r.y;
    else if (r.maxY() > p.y + b.height) p.y = r.maxY() - b.height;
    if (r.x < p.x) p.x = r.x;
    else if (r.maxX() > p.x + b.width) p.x = r.maxX() - b.width;
    auto mx = maxContentOffset();
    auto mn = minContentOffset();
    p.x = std::clamp(p.x, mn.x, mx.x);
    p.y = std::clamp(p.y, mn.y, mx.y);
    if (!(p == contentOffset())) setContentOffset(p, animated);
}

void ScrollView::dragTo(Point offset) {
    if (!scrollEnabled || !userInteractionEnabled) return;
    auto keep = shared_from_this();
    // Stays set during the offset change so clampOffsetToContent, reached from the callbacks,
    // leaves the pulled offset alone.
    dragging_ = true;
    if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(offset);
    dragging_ = false;
    if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, false);
}

void ScrollView::swipeTo(Point offset) {
    if (!scrollEnabled || !userInteractionEnabled) return;
    auto keep = shared_from_this();
    dragging_ = true;
    if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
    dragging_ = false;
    if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, true);
    decelerating_ = true;
    if (auto d = scrollDelegate()) d->scrollViewWillBeginDecelerating(*this);
    auto b = bounds();
    if (pagingEnabled) {
        // Rounds to the nearest page: width 320 and offset 500 give 640 before clamping.
        if (b.width > 0) offset.x = std::round(offset.x / b.width) * b.width;
        if (b.height > 0) offset.y = std::round(offset.y / b.height) * b.height;
    }
    auto mx = maxContentOffset();
    auto mn = minContentOffset();
    offset.x = std::clamp(offset.x, mn.x, mx.x);
    offset.y = std::clamp(offset.y, mn.y, mx.y);
    setContentOffset(offset);
    decelerating_ = false;
    if (auto d = scrollDelegate()) d->scrollViewDidEndDecelerating(*this);
}

bool ScrollView::scrollToTop() {
    auto keep = shared_from_this();
    auto d = scrollDelegate();
    if (!scrollsToTop || (d && !d->scrollViewShouldScrollToTop(*this))) return false;
    setContentOffset({contentOffset().x, -contentInset.top}, true);
    if (auto dd = scrollDelegate()) dd->scrollViewDidScrollToTop(*this);
    return true;
}

}  // namespace platform::ui
