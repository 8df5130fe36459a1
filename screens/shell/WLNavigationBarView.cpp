/*
 * Builds and moves the pager's bar: each page gets a custom button in its slot, with one indicator
 * view behind them all. Item width and height are recomputed from the bar type and the current
 * frame before the buttons or the indicator are built, so a frame or type set after construction
 * still takes effect. A slot is the index times the item width across, or the index times 44 down.
 * The indicator's rect comes from selectedIndex and a shape, and both scroll methods animate it to
 * a new rect over 0.4 seconds.
 */
#include "screens/shell/WLNavigationBarView.hpp"

#include "platform/ui/Animation.hpp"
#include "platform/ui/ViewController.hpp"

using platform::ui::Animation;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Font;
using platform::ui::ImageView;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

namespace {
Rect floatRect(float x, float y, float w, float h) { return Rect{x, y, w, h}; }
}  // namespace

WLNavigationBarView::WLNavigationBarView(Rect frame) : ScrollView(frame) {
    recomputeItemWidth();
    recomputeItemHeight();
}

void WLNavigationBarView::recomputeItemWidth() {
    // Horizontal bars use defaultItemWidth (64 unless replaced); in a vertical bar each item spans
    // the whole bar width.
    itemWidth = type == Horizontal ? static_cast<float>(defaultItemWidth) : static_cast<float>(frame().width);
}

void WLNavigationBarView::recomputeItemHeight() {
    itemHeight = type == Horizontal ? static_cast<float>(frame().height) : kVerticalItemHeight;
}

Rect WLNavigationBarView::getButtonRectWithBarType(std::int32_t, std::int64_t index) const {
    const float i = static_cast<float>(index);
    // Example: with itemWidth 64, index 2 gives (128, 0, 64, bar height); in a vertical bar it
    // gives (0, 88, bar width, 44).
    if (type == Horizontal) return floatRect(i * itemWidth, 0, itemWidth, static_cast<float>(frame().height));
    return floatRect(0, i * kVerticalItemHeight, static_cast<float>(frame().width), kVerticalItemHeight);
}

Rect WLNavigationBarView::getIndicateViewRectWithIndicateType(std::int32_t shape) const {
    const float s = static_cast<float>(selectedIndex);
    const float w = static_cast<float>(frame().width);
    const float h = static_cast<float>(frame().height);
    if (type == Horizontal) {
        // The line is 1 point tall and sits 5 points above the bottom edge, so in a 44-point bar
        // its y is 44 - 1 - 5 = 38.
        if (shape == Line) return floatRect(s * itemWidth, h - 1 - 5, itemWidth, 1);
        if (shape == Block) return floatRect(s * itemWidth, 0, itemWidth, h);
    } else {
        // In a vertical bar the line is 1 point wide, against the right edge, beside the selected
        // item.
        if (shape == Line) return floatRect(w - 1, s * kVerticalItemHeight, 1, kVerticalItemHeight);
        if (shape == Block) return floatRect(0, s * kVerticalItemHeight, itemWidth, kVerticalItemHeight);
    }
    // Any other shape gets an empty rect.
    return Rect{};
}

void WLNavigationBarView::creatIndicateViewWithType(std::int32_t shape) {
    // Both are recomputed first because the indicator's rect is built from itemWidth.
    recomputeItemHeight();
    recomputeItemWidth();
    // Rebuilding drops the previous indicator, so repeated calls leave only one.
    if (indicateView) indicateView->removeFromSuperview();
    indicateView = View::make<ImageView>(getIndicateViewRectWithIndicateType(shape));
    indicateView->clipsToBounds = true;
    indicateView->cornerRadius = kIndicatorCornerRadius;
    addSubview(indicateView);
    // Sent to the back so the buttons draw over it, whether they already exist or are added later.
    sendSubviewToBack(indicateView);
}

void WLNavigationBarView::creatBarItems() {
    // The width too, so a bar without an indicator still lays its buttons
    // out at the width it was given.
    recomputeItemHeight();
    recomputeItemWidth();
    // Repeated builds replace the old buttons instead of stacking new ones on top.
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    // Held weakly, so a button's action does nothing once the bar is gone.
    std::weak_ptr<WLNavigationBarView> weak = std::static_pointer_cast<WLNavigationBarView>(shared_from_this());
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        auto button = View::make<Button>(getButtonRectWithBarType(type, static_cast<std::int64_t>(i)), Button::Type::Custom);
        button->setTitle(controllers[i] ? controllers[i]->title() : "");
        button->setTitleColor(Color::white());
        button->titleLabel()->font = Font::system(kTitleFontSize);
        // The delegate recovers the page index from this tag by subtracting 100.
        button->tag = kButtonTagBase + static_cast<int>(i);
        button->showsTouchWhenHighlighted = false;
        button->backgroundColor = Color::clear();
        button->addTarget(
            [weak](Control& sender) {
                auto bar = weak.lock();
                if (!bar) return;
                if (auto d = bar->itemClickDelegate.lock()) d->naviBarButtonClick(static_cast<Button&>(sender));
            },
            ControlEvent::TouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
}

void WLNavigationBarView::IndicateViewScrollToIndex(std::int64_t index) {
    // The index is stored even when there is no indicator, so later rects use it.
    selectedIndex = index;
    Rect target = getIndicateViewRectWithIndicateType(indicateViewType);
    auto indicator = indicateView;
    if (!indicator) return;
    Animation::animate(kIndicatorDuration, [&] { indicator->setFrame(target); });
}

void WLNavigationBarView::IndicateViewScrollToPoint(Point point) {
    // Takes the line rect for the current selectedIndex and replaces only its position along the
    // bar's axis.
    Rect target = getIndicateViewRectWithIndicateType(Line);
    if (type == Horizontal) target.x = static_cast<float>(point.x);
    else target.y = static_cast<float>(point.y);
    auto indicator = indicateView;
    if (!indicator) return;
    Animation::animate(kIndicatorDuration, [&] { indicator->setFrame(target); });
}
