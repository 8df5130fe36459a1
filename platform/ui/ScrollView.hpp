#pragma once
#include <memory>

#include "platform/ui/Observable.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

// Its bounds origin is the content offset. Every change of the offset
// tells the delegate (did-scroll) and the offset's observers, at once.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {}) : View(frame) {}

    Point contentOffset() const { return offset_.get(); }
    // Animated: the offset is set at once; did-end-scrolling-animation follows
    // after 0.3 s on the clock.
    virtual void setContentOffset(Point p, bool animated = false);
    // Key-value observation of the offset: (now, before), synchronously on every set.
    Observable<Point>::Id observeContentOffset(Observable<Point>::Handler h, std::weak_ptr<const void> owner = {}) {
        return offset_.observe(std::move(h), std::move(owner));
    }
    void removeContentOffsetObserver(Observable<Point>::Id id) { offset_.removeObserver(id); }

    Size contentSize;
    EdgeInsets contentInset;
    EdgeInsets scrollIndicatorInsets;
    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool scrollEnabled = true;
    bool directionalLockEnabled = false;
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }

    // The furthest resting offset: content size less the bounds, never below the top inset.
    Point maxContentOffset() const;
    Point minContentOffset() const { return {-contentInset.left, -contentInset.top}; }
    void scrollRectToVisible(Rect r, bool animated);

    // Test drivers. dragTo: the finger moves the content to the offset and
    // lifts without momentum (no clamping: a pull past the top stays).
    void dragTo(Point offset);
    // swipeTo: a flick that comes to rest at the offset, clamped to the
    // content and snapped to a page when paging; ends with did-end-decelerating.
    void swipeTo(Point offset);
    // A status-bar tap reaching this view: to the top, when allowed.
    bool scrollToTop();

protected:
    // Subclasses lay out what came into view; runs before the delegate hears.
    virtual void contentOffsetDidChange() {}
    // After the content shrank: an offset past the end comes back to the
    // furthest resting offset, as the phone's lists do (not while dragging;
    // a pull past the top is left alone).
    void clampOffsetToContent();

private:
    Observable<Point> offset_;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    bool dragging_ = false;
    bool decelerating_ = false;
};

}  // namespace platform::ui
