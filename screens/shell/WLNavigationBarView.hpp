#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ScrollView.hpp"

namespace platform::ui {
class ViewController;
}

// Receives the taps on the bar's buttons; a button's tag is 100 plus its index.
class ItemClickDelegate {
public:
    virtual ~ItemClickDelegate() = default;
    virtual void naviBarButtonClick(platform::ui::Button& button) = 0;
};

// The pager's row of titled buttons with an indicator behind them. A
// horizontal bar (type 1) lays its buttons left to right, a vertical one
// (type 0) top to bottom. Geometry is computed in single precision.
// Main thread only.
class WLNavigationBarView : public platform::ui::ScrollView {
public:
    static constexpr int kButtonTagBase = 100;
    static constexpr double kTitleFontSize = 15;
    static constexpr float kVerticalItemHeight = 44;
    static constexpr double kIndicatorCornerRadius = 5;
    static constexpr double kIndicatorDuration = 0.4;

    enum BarType : std::int32_t { Vertical = 0, Horizontal = 1 };
    enum IndicateType : std::int32_t { Line = 0, Block = 1 };

    explicit WLNavigationBarView(platform::ui::Rect frame = {});

    std::int32_t type = Horizontal;
    std::int32_t indicateViewType = Block;  // the controller replaces it when it builds the bar
    std::int64_t selectedIndex = 0;
    float itemWidth = 0;
    float itemHeight = 0;
    double defaultItemWidth = 64;
    std::shared_ptr<platform::ui::ImageView> indicateView;
    // The pages, read for the button titles.
    std::vector<std::shared_ptr<platform::ui::ViewController>> controllers;
    // Not owned.
    std::weak_ptr<ItemClickDelegate> itemClickDelegate;

    // The buttons, in page order (valid once built).
    const std::vector<std::shared_ptr<platform::ui::Button>>& buttons() const { return buttons_; }

    void creatBarItems();
    void creatIndicateViewWithType(std::int32_t shape);
    // Always laid out by the bar's own type, whatever type is passed.
    platform::ui::Rect getButtonRectWithBarType(std::int32_t barType, std::int64_t index) const;
    platform::ui::Rect getIndicateViewRectWithIndicateType(std::int32_t shape) const;
    void IndicateViewScrollToIndex(std::int64_t index);
    void IndicateViewScrollToPoint(platform::ui::Point point);

    // Both recomputed from the type and the current frame.
    void recomputeItemHeight();
    void recomputeItemWidth();

private:
    std::vector<std::shared_ptr<platform::ui::Button>> buttons_;
};
