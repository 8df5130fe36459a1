/*
 * Shows load progress as a bar whose width is the clamped fraction of this view's width, fading
 * the bar out once the fraction reaches 1.
 */
#include "screens/WebProgressView.hpp"

#include <algorithm>

#include "platform/ui/Animation.hpp"

using platform::ui::Animation;
using platform::ui::Rect;
using platform::ui::View;

std::shared_ptr<WebProgressView> WebProgressView::create(Rect frame) {
    auto progress = View::make<WebProgressView>(frame);
    // Touches fall through to the views beneath.
    progress->userInteractionEnabled = false;
    progress->bar_ = View::make<View>(Rect{0, 0, 0, frame.height});
    progress->addSubview(progress->bar_);
    return progress;
}

void WebProgressView::setProgress(float progress, bool animated) {
    // NaN, the only value unequal to itself, becomes 0.
    progress_ = progress != progress ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    bool complete = progress_ >= 1.0f;
    auto bar = bar_;
    auto b = bounds();
    // At width 375 and progress 0.4 the bar is 150 wide.
    Rect target{0, 0, b.width * progress_, b.height};
    auto grow = [bar, target] { bar->setFrame(target); };
    if (animated) {
        Animation::animate(kBarAnimationDuration, grow);
    } else {
        grow();
    }
    if (complete) {
        Animation::animate(kFadeAnimationDuration, [bar] { bar->alpha = 0; }, {}, animated ? kFadeOutDelay : 0);
    } else {
        bar->alpha = 1;
    }
}
