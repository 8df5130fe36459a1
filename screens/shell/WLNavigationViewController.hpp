#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Observable.hpp"
#include "platform/ui/ViewController.hpp"
#include "screens/shell/WLNavigationBarView.hpp"
#include "screens/shell/WLNavigationContentView.hpp"

// The pager: a bar of titled buttons over a pane that pages horizontally,
// one child screen per button. A tap pages the pane; a swipe that comes to
// rest selects its page; the indicator follows the pane while it moves;
// after a swipe the bar scrolls to keep the selected button in view.
//
// A tab root sets barColor, indicateColor, the frames of barView and
// contentView, barItemWidth and viewControllers before the view loads.
// Page indexes are always kept inside [0, number of pages), and nothing is
// divided by a width of zero (a pane not laid out yet, a shell without pages).
// Main thread only.
class WLNavigationViewController : public platform::ui::ViewController,
                                   public ItemClickDelegate,
                                   public platform::ui::ScrollViewDelegate {
public:
    static constexpr double kPageChangeDuration = 0.5;
    static constexpr double kBarScrollDuration = 0.4;
    static constexpr double kBarHeight = 44;

    WLNavigationViewController();
    ~WLNavigationViewController() override;

    // What the storyboard path runs: defaults, bar and pane with empty frames, observation.
    void awakeFromNib() override;
    // Made by code: a bar of (0, 0, screen width, 44) over a pane of
    // (0, 44, screen width, screen height - 64).
    static std::shared_ptr<WLNavigationViewController> create();
    static std::shared_ptr<WLNavigationViewController> createWithBarFrame(platform::ui::Rect barFrame,
                                                                          platform::ui::Rect contentViewFrame);

    std::vector<std::shared_ptr<platform::ui::ViewController>> viewControllers;
    // Observable: every set tells the observers, also of the same value.
    platform::ui::Observable<std::int64_t> selectedIndex{0};
    platform::ui::Observable<std::int32_t> barType{WLNavigationBarView::Horizontal};
    platform::ui::Observable<std::int32_t> indicateViewType{WLNavigationBarView::Line};
    platform::ui::Observable<std::optional<platform::ui::Image>> indicateImage;
    bool showIndicateView = true;
    platform::ui::Color barColor = platform::ui::Color::white();
    platform::ui::Color indicateColor = platform::ui::Color::darkGray();
    double barItemWidth = 0;  // 0: the bar's default

    const std::shared_ptr<WLNavigationBarView>& barView() const { return barView_; }
    const std::shared_ptr<WLNavigationContentView>& contentView() const { return contentView_; }

    void viewDidLoad() override;

    void creatBarView();
    void creatContentView();
    void barScrollWithContentView();

    // Selection by tap.
    void naviBarButtonClick(platform::ui::Button& button) override;
    // Selection by swipe (the pane only).
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

protected:
    // A page index inside [0, number of pages), 0 when there are none.
    std::int64_t clampedIndex(std::int64_t index) const;

private:
    void setDefaults();
    void makeViews(platform::ui::Rect barFrame, platform::ui::Rect contentViewFrame);
    void startObserving();
    void contentOffsetChanged(platform::ui::Point offset);

    std::shared_ptr<WLNavigationBarView> barView_;
    std::shared_ptr<WLNavigationContentView> contentView_;
    std::optional<platform::ui::Observable<platform::ui::Point>::Id> offsetObserver_;
};
