/*
 * Routes single taps on the view to the stored action, but only while its weakly held target still
 * exists.
 */
#include "core/util/CustomImageView.hpp"

using platform::ui::GestureRecognizer;

void CustomImageView::addTarget(std::weak_ptr<const void> target, Action action) {
    userInteractionEnabled = true;
    target_ = std::move(target);
    action_ = std::move(action);
    std::weak_ptr<View> weak = weak_from_this();
    // The recogniser captures the view weakly, so it does not keep its own view alive.
    auto tap = std::make_shared<GestureRecognizer>(GestureRecognizer::Kind::Tap, [weak](GestureRecognizer&) {
        if (auto v = std::static_pointer_cast<CustomImageView>(weak.lock())) v->tapped();
    });
    addGestureRecognizer(tap);
}

void CustomImageView::tapped() {
    auto target = target_.lock();
    if (!target || !action_) return;
    // The view and a copy of the action are held, so the action may replace itself or release the
    // view.
    auto keep = shared_from_this();
    auto action = action_;
    action(*this);
}
