/*
 * Implements the view tree. Each view holds its subviews strongly in back-to-front order and holds
 * its superview weakly. Size changes flow down through the autoresizing rule and mark layout
 * needed. Insertion and removal fire the superview hooks and window-move notifications, and view
 * controllers are told around any window change. Point conversion walks up to the root, and hit
 * testing walks down front to back. Resizing, layout, window and editing passes iterate over
 * copies of a subview list so that callbacks may change it.
 */
#include "platform/ui/View.hpp"

#include <algorithm>

#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

bool GestureRecognizer::fire(Point at) {
    auto v = view_.lock();
    // A disabled recognizer, or one whose view is gone, non-interactive or hidden, runs no action.
    if (!enabled || !v || !v->userInteractionEnabled || v->hidden) return false;
    location = at;
    if (action_) action_(*this);
    return true;
}

View::View(Rect frame) : frame_(frame) {}
View::~View() {
    // Moved out first, so callbacks that touch this list find it empty. Only subviews still owned
    // elsewhere are told that their superview was destroyed.
    auto subviews = std::move(subviews_);
    for (auto& s : subviews) {
        s->superview_.reset();
        if (s.use_count() > 1) s->superviewWasDestroyed();
    }
}

void View::setFrame(Rect f) {
    const Size old = frame_.size();
    // A move without a size change neither resizes subviews nor marks layout.
    bool resized = f.width != old.width || f.height != old.height;
    frame_ = f;
    if (resized) {
        needsLayout_ = true;
        resizeSubviews(old);
        boundsDidChange();
    }
}

void View::setBounds(Rect b) {
    Point c = center();
    const Size old = frame_.size();
    boundsOrigin_ = b.origin();
    // Keeps the center fixed. Center (160, 240) with 100x50 bounds gives the frame {110, 215, 100,
    // 50}. Unlike setFrame, this always marks layout and calls boundsDidChange.
    frame_ = {c.x - b.width / 2, c.y - b.height / 2, b.width, b.height};
    needsLayout_ = true;
    if (b.width != old.width || b.height != old.height) resizeSubviews(old);
    boundsDidChange();
}

namespace {

// One axis of the autoresizing rule: the flexible parts among the space
// before, the size and the space after share the change in proportion to
// their sizes, equally when they are all empty.
void resizeAxis(double& origin, double& size, double oldSpan, double newSpan, bool flexBefore, bool flexSize,
                bool flexAfter) {
    const double delta = newSpan - oldSpan;
    // Delta 160 with flexible margin 20 and flexible width 100 gives total 120, so the origin
    // gains 26.67 and the width gains 133.33.
    const int flexible = int{flexBefore} + int{flexSize} + int{flexAfter};
    if (delta == 0 || flexible == 0) return;
    // Negative parts weigh as zero. The after part is used only for weighting, since it takes its
    // share implicitly.
    const double before = flexBefore ? std::max(0.0, origin) : 0;
    const double middle = flexSize ? std::max(0.0, size) : 0;
    const double after = flexAfter ? std::max(0.0, oldSpan - origin - size) : 0;
    const double total = before + middle + after;
    auto share = [&](bool flex, double part) {
        if (!flex) return 0.0;
        // When all flexible parts are empty, the change splits equally. A delta of 90 over three
        // flexible parts gives 30 each.
        return total > 0 ? delta * part / total : delta / flexible;
    };
    origin += share(flexBefore, before);
    size = std::max(0.0, size + share(flexSize, middle));
}

}  // namespace

void View::resizeSubviews(Size oldSize) {
    if (!autoresizesSubviews) return;
    const Size now = frame_.size();
    // Copied because a subview's frame change may run callbacks that edit this list.
    auto copy = subviews_;
    for (auto& s : copy) s->resizeWithOldSuperviewSize(oldSize, now);
}

void View::resizeWithOldSuperviewSize(Size oldSize, Size newSize) {
    if (autoresizingMask == 0) return;
    Rect f = frame_;
    const unsigned m = autoresizingMask;
    resizeAxis(f.x, f.width, oldSize.width, newSize.width, m & FlexibleLeftMargin, m & FlexibleWidth,
               m & FlexibleRightMargin);
    resizeAxis(f.y, f.height, oldSize.height, newSize.height, m & FlexibleTopMargin, m & FlexibleHeight,
               m & FlexibleBottomMargin);
    // setFrame resizes this view's own subviews in turn, so the rule cascades down the tree.
    setFrame(f);
}

void View::setCenter(Point c) {
    // Only moves the view; there is no layout or resizing.
    frame_.x = c.x - frame_.width / 2;
    frame_.y = c.y - frame_.height / 2;
}

void View::addSubview(const std::shared_ptr<View>& v) {
    insertSubview(v, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    // Hold the view first: the argument may be a reference into its old
    // parent's list, which names the next sibling once the view is erased.
    std::shared_ptr<View> v = view;
    // Null, self or an ancestor is refused, since inserting it would make a cycle.
    if (!v || v.get() == this || isDescendantOf(*v)) return;
    auto old = v->superview();
    bool windowBefore = v->window() != nullptr;
    bool windowAfter = window() != nullptr;
    std::optional<ViewController::WindowMove> move;
    // Controllers are told only when the view changes parent and gains or loses a window.
    if (old.get() != this && windowBefore != windowAfter) move = ViewController::willMoveWindow(*v, windowAfter);
    if (old.get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), v);
        std::size_t at = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts the later views down. Moving from 1 to 3 lands at 2, still before the
        // view that was at 3. A reorder fires no hooks.
        if (index > at) --index;
    } else {
        v->willMoveToSuperview(shared_from_this());
        if (old) std::erase(old->subviews_, v);
        v->superview_ = weak_from_this();
    }
    // An index past the end appends.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), v);
    if (old.get() != this) {
        v->didMoveToSuperview();
        // Window notifications go down the moved view's subtree only when its window presence
        // changed.
        if (windowBefore != (v->window() != nullptr)) v->notifyMovedToWindow();
    }
    if (move) ViewController::didMoveWindow(*move);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling sends the view to the back.
    insertSubview(v, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling sends the view to the front.
    insertSubview(v, it == subviews_.end() ? subviews_.size()
                                           : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    // The last subview is front-most: it is hit-tested first.
    std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    std::rotate(subviews_.begin(), it, it + 1);
}

void View::removeFromSuperview() {
    auto old = superview();
    if (!old) return;
    // Erasing from the parent may drop the last reference.
    auto keep = shared_from_this();
    bool windowBefore = window() != nullptr;
    std::optional<ViewController::WindowMove> move;
    // A view removed from a window always ends up without one.
    if (windowBefore) move = ViewController::willMoveWindow(*this, false);
    willMoveToSuperview(nullptr);
    std::erase(old->subviews_, keep);
    superview_.reset();
    didMoveToSuperview();
    if (windowBefore) notifyMovedToWindow();
    if (move) ViewController::didMoveWindow(*move);
}

bool View::isDescendantOf(const View& other) const {
    // A view counts as its own descendant.
    if (this == &other) return true;
    for (auto v = superview(); v; v = v->superview())
        if (v.get() == &other) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int t) {
    // Searched depth-first with this view first, and the first match wins.
    if (tag == t) return shared_from_this();
    for (auto& s : subviews_)
        if (auto f = s->viewWithTag(t)) return f;
    return nullptr;
}

namespace {
// The point's position in the root of the view's tree.
Point toRoot(const View& v, Point p) {
    // Converts from this view's bounds into its superview by taking off the bounds origin and
    // adding the frame origin.
    Point out{p.x - v.bounds().x + v.frame().x, p.y - v.bounds().y + v.frame().y};
    for (auto s = v.superview(); s; s = s->superview()) {
        out.x += s->frame().x - s->bounds().x;
        out.y += s->frame().y - s->bounds().y;
    }
    return out;
}
}  // namespace

Point View::convertPoint(Point p, const std::shared_ptr<const View>& to) const {
    // The root's own frame origin counts on both sides and cancels out.
    Point root = toRoot(*this, p);
    if (!to) {
        auto top = shared_from_this();
        while (auto s = top->superview()) top = s;
        // With no target, the point is given in the root's terms with the root's frame origin
        // taken out.
        return {root.x - top->frame().x, root.y - top->frame().y};
    }
    // The target's own origin in the same root space, so the difference lands in the target's
    // bounds.
    Point origin = toRoot(*to, {0, 0});
    return {root.x - origin.x, root.y - origin.y};
}

Rect View::convertRect(Rect r, const std::shared_ptr<const View>& to) const {
    Point o = convertPoint(r.origin(), to);
    // Only the origin converts, and the size stays as given.
    return {o.x, o.y, r.width, r.height};
}

std::shared_ptr<Window> View::window() const {
    std::shared_ptr<const View> v = shared_from_this();
    while (v) {
        // Returns the first Window found among this view and its ancestors.
        if (auto w = std::dynamic_pointer_cast<const Window>(v))
            return std::const_pointer_cast<Window>(w);
        v = v->superview();
    }
    return nullptr;
}

bool View::isVisibleOnScreen() const {
    std::shared_ptr<const View> v = shared_from_this();
    while (v) {
        // A hidden or nearly transparent view or ancestor makes it invisible. A tree with no
        // Window above it is never visible.
        if (v->hidden || v->alpha <= 0.01) return false;
        if (std::dynamic_pointer_cast<const Window>(v)) return true;
        v = v->superview();
    }
    return false;
}

void View::notifyMovedToWindow() {
    didMoveToWindow();
    auto copy = subviews_;
    // The parent hears first, then its subviews, depth-first.
    for (auto& s : copy) s->notifyMovedToWindow();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    g->view_ = weak_from_this();
    gestures_.push_back(g);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    std::erase(gestures_, g);
}

std::shared_ptr<View> View::hitTest(Point p) {
    // p is in this view's bounds coordinates. It is rebased into each subview's bounds, and the
    // front-most subview is tried first.
    if (hidden || !userInteractionEnabled || alpha < 0.01 || !bounds().contains(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        const Rect f = sub->frame();
        const Rect b = sub->bounds();
        if (auto hit = sub->hitTest({p.x - f.x + b.x, p.y - f.y + b.y})) return hit;
    }
    // When no subview claims the point, this view does.
    return shared_from_this();
}

bool View::tapGesture(int taps) {
    auto copy = gestures_;
    for (auto& g : copy)
        if (g->kind() == GestureRecognizer::Kind::Tap && g->numberOfTapsRequired == taps && g->fire(center()))
            return true;
    return false;
}

void View::draw(DrawingContext&, Rect) {}

const std::vector<DrawCommand>& View::display() {
    DrawingContext ctx;
    draw(ctx, bounds());
    // The commands are cached, and the returned reference stays valid until the next display.
    drawn_ = ctx.commands();
    needsDisplay_ = false;
    return drawn_;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before layoutSubviews runs, so a layout that marks the view again waits for the
        // next pass. Subviews are always visited.
        needsLayout_ = false;
        layoutSubviews();
    }
    auto copy = subviews_;
    for (auto& s : copy) s->layoutIfNeeded();
}

void View::sizeToFit() {
    // The current size is offered as the fitting constraint.
    Size s = sizeThatFits(frame_.size());
    setFrame({frame_.x, frame_.y, s.width, s.height});
}

bool View::endEditing(bool force) {
    bool any = false;
    auto copy = subviews_;
    // Each subview is asked even after one returns true, because the call comes before the ||.
    for (auto& s : copy) any = s->endEditing(force) || any;
    return any;
}

}  // namespace platform::ui
