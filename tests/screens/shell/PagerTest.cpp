// The paging tab shell: bar geometry, selection by tap and by swipe, the
// indicator following the pane, the bar scrolling after a swipe, the
// status-bar tap reaching only the selected page.
#include <gtest/gtest.h>

#include "core/util/UniversalViewController.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "screens/shell/UniversalNavigationController.hpp"
#include "tests/support/AppHome.hpp"

using platform::ui::Application;
using platform::ui::Animation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::View;

namespace {

// A page with a list, recording the status-bar hook as the pager sets it.
class ListPage : public UniversalViewController {
public:
    void loadView() override {
        UniversalViewController::loadView();
        table = View::make<TableView>(view()->bounds());
        table->contentSize = {320, 2000};
        view()->addSubview(table);
    }
    void setStatusBarClickEvent(bool enabled) override {
        loadViewIfNeeded();
        table->scrollsToTop = enabled;
        ++hookCalls;
    }
    std::shared_ptr<TableView> table;
    int hookCalls = 0;
};

Rect floats(float x, float y, float w, float h) { return Rect{x, y, w, h}; }

class PagerTest : public testsupport::AppHomeTest {
protected:
    // As a tab root sets its pager up: from the storyboard path, then
    // configured, then loaded.
    std::shared_ptr<UniversalNavigationController> makePager(int pages, Rect bar, Rect pane, double itemWidth = 0,
                                                             bool indicator = true) {
        auto pager = std::make_shared<UniversalNavigationController>();
        pager->awakeFromNib();
        pager->barView()->setFrame(bar);
        pager->contentView()->setFrame(pane);
        pager->barItemWidth = itemWidth;
        pager->showIndicateView = indicator;
        for (int i = 0; i < pages; ++i) {
            auto page = std::make_shared<ListPage>();
            page->setTitle("page " + std::to_string(i));
            pager->viewControllers.push_back(page);
        }
        Application::shared().ensureKeyWindow()->setRootViewController(pager);
        return pager;
    }
    std::shared_ptr<ListPage> page(const std::shared_ptr<UniversalNavigationController>& pager, std::size_t i) {
        return std::static_pointer_cast<ListPage>(pager->viewControllers.at(i));
    }
    // The home tab's shape: a bar of 0.7 x 320 with three equal buttons.
    std::shared_ptr<UniversalNavigationController> homeShaped() {
        return makePager(3, {0, 0, 224, 44}, {0, 0, 320, 455}, 224.0 / 3);
    }
};

TEST_F(PagerTest, BuildsTheBarAndThePaneFromTheFramesTheyHaveWhenTheViewLoads) {
    auto pager = homeShaped();
    auto bar = pager->barView();
    const float w = static_cast<float>(224.0 / 3);
    EXPECT_EQ(bar->itemWidth, w);
    EXPECT_EQ(bar->itemHeight, 44.0f);  // made with an empty frame, built at 44
    ASSERT_EQ(bar->buttons().size(), 3u);
    EXPECT_EQ(bar->buttons()[2]->frame(), floats(2 * w, 0, w, 44));
    EXPECT_EQ(bar->buttons()[2]->tag, 102);
    EXPECT_EQ(bar->buttons()[1]->titleForState(platform::ui::Normal), "page 1");
    EXPECT_EQ(bar->contentSize, (platform::Size{224, 0}));
    // The line: 1 pt high, its top 6 pt above the bar's bottom; behind the buttons.
    EXPECT_EQ(bar->indicateView->frame(), floats(0, 38, w, 1));
    EXPECT_EQ(bar->subviews().front(), bar->indicateView);
    EXPECT_EQ(bar->indicateView->cornerRadius, 5);
    auto pane = pager->contentView();
    EXPECT_EQ(pane->contentSize, (platform::Size{960, 0}));
    EXPECT_TRUE(pane->pagingEnabled);
    EXPECT_FALSE(pane->scrollsToTop);
    EXPECT_FALSE(bar->scrollsToTop);
    EXPECT_EQ(page(pager, 2)->view()->frame(), (Rect{640, 0, 320, 455}));
    EXPECT_EQ(pager->childViewControllers().size(), 3u);
    // Page 0 is selected and is the only one that scrolls to top.
    EXPECT_TRUE(page(pager, 0)->table->scrollsToTop);
    EXPECT_FALSE(page(pager, 1)->table->scrollsToTop);
}

TEST_F(PagerTest, ATapOnPageTwoOfThreePagesThePaneMovesTheLineAndLeavesTheBarStill) {
    auto pager = homeShaped();
    auto bar = pager->barView();
    const float w = static_cast<float>(224.0 / 3);
    ASSERT_TRUE(bar->buttons()[1]->tap());

    EXPECT_EQ(pager->selectedIndex.get(), 1);
    EXPECT_EQ(bar->selectedIndex, 1);
    EXPECT_EQ(pager->contentView()->contentOffset(), (Point{320, 0}));
    EXPECT_EQ(bar->indicateView->frame(), floats(w, 38, w, 1));
    EXPECT_EQ(bar->contentOffset(), (Point{0, 0}));
    auto history = Animation::history();
    ASSERT_FALSE(history.empty());
    bool pageChange = false;
    for (auto& a : history) pageChange = pageChange || a.duration == 0.5;
    EXPECT_TRUE(pageChange);
    EXPECT_FALSE(page(pager, 0)->table->scrollsToTop);
    EXPECT_TRUE(page(pager, 1)->table->scrollsToTop);
    EXPECT_FALSE(page(pager, 2)->table->scrollsToTop);

    // The same button again assigns the status-bar target again; nothing moves.
    int before = page(pager, 1)->hookCalls;
    ASSERT_TRUE(bar->buttons()[1]->tap());
    EXPECT_EQ(page(pager, 1)->hookCalls, before + 2);  // NO with every page, then YES
    EXPECT_EQ(bar->indicateView->frame(), floats(w, 38, w, 1));
}

TEST_F(PagerTest, WhileDraggedHalfAPageTheLineStandsHalfwayAndTheSelectionWaitsForRest) {
    auto pager = homeShaped();
    auto bar = pager->barView();
    const float w = static_cast<float>(224.0 / 3);
    pager->contentView()->dragTo({160, 0});
    EXPECT_EQ(bar->indicateView->frame(), floats(w / 2, 38, w, 1));
    EXPECT_EQ(pager->selectedIndex.get(), 0);

    pager->contentView()->swipeTo({320, 0});
    EXPECT_EQ(pager->selectedIndex.get(), 1);
    EXPECT_EQ(bar->indicateView->frame(), floats(w, 38, w, 1));
    EXPECT_TRUE(page(pager, 1)->table->scrollsToTop);
    EXPECT_EQ(bar->contentOffset(), (Point{0, 0}));  // three buttons fit: the bar never scrolls
}

TEST_F(PagerTest, EightPagesOn320PointsScrollTheBarToKeepTheSelectedButtonInView) {
    auto pager = makePager(8, {0, 0, 320, 44}, {0, 44, 320, 504});
    auto bar = pager->barView();
    EXPECT_EQ(bar->itemWidth, 64.0f);
    EXPECT_EQ(bar->contentSize, (platform::Size{512, 0}));

    pager->contentView()->swipeTo({5 * 320, 0});
    EXPECT_EQ(pager->selectedIndex.get(), 5);
    // Button 5's right edge at the bar's right edge.
    EXPECT_EQ(bar->contentOffset(), (Point{64, 0}));

    pager->contentView()->swipeTo({0, 0});
    EXPECT_EQ(pager->selectedIndex.get(), 0);
    EXPECT_EQ(bar->contentOffset(), (Point{0, 0}));

    // A tap never scrolls the bar.
    ASSERT_TRUE(bar->buttons()[7]->tap());
    EXPECT_EQ(bar->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(pager->contentView()->contentOffset(), (Point{7 * 320, 0}));
}

TEST_F(PagerTest, WithoutPagesOrWidthsNothingIsDividedByZeroAndNoIndexLeavesTheRange) {
    auto empty = makePager(0, {0, 0, 320, 44}, {0, 44, 320, 504});
    EXPECT_EQ(empty->barView()->contentSize.width, 0);
    EXPECT_EQ(empty->contentView()->contentSize.width, 0);
    EXPECT_TRUE(empty->barView()->buttons().empty());
    empty->contentView()->dragTo({100, 0});
    empty->contentView()->swipeTo({100, 0});
    EXPECT_EQ(empty->selectedIndex.get(), 0);

    // A pane that was never laid out (zero width), and a tag beyond the pages.
    auto unlaid = makePager(3, {0, 0, 320, 44}, {0, 44, 0, 0});
    unlaid->contentView()->dragTo({50, 0});
    unlaid->scrollViewDidEndDecelerating(*unlaid->contentView());
    EXPECT_EQ(unlaid->selectedIndex.get(), 0);
    platform::ui::Button stray;
    stray.tag = 100 + 9;
    unlaid->naviBarButtonClick(stray);
    EXPECT_EQ(unlaid->selectedIndex.get(), 2);
    EXPECT_TRUE(page(unlaid, 2)->table->scrollsToTop);
}

TEST_F(PagerTest, ABarWithoutIndicatorLaysItsButtonsOutAtTheGivenWidth) {
    auto pager = makePager(3, {0, 0, 240, 44}, {0, 44, 320, 504}, 80, /*indicator=*/false);
    auto bar = pager->barView();
    EXPECT_FALSE(bar->indicateView);
    EXPECT_EQ(bar->itemWidth, 80.0f);
    EXPECT_EQ(bar->buttons()[2]->frame(), (Rect{160, 0, 80, 44}));
    ASSERT_TRUE(bar->buttons()[2]->tap());  // no indicator to move: no crash
    EXPECT_EQ(pager->selectedIndex.get(), 2);
}

TEST_F(PagerTest, AStatusBarTapScrollsOnlyTheSelectedPagesList) {
    auto pager = homeShaped();
    for (int i = 0; i < 3; ++i) page(pager, i)->table->setContentOffset({0, 500});
    ASSERT_TRUE(pager->barView()->buttons()[2]->tap());
    ASSERT_TRUE(Application::shared().tapStatusBar());
    EXPECT_EQ(page(pager, 2)->table->contentOffset().y, 0);
    EXPECT_EQ(page(pager, 0)->table->contentOffset().y, 500);
    EXPECT_EQ(page(pager, 1)->table->contentOffset().y, 500);
}

TEST_F(PagerTest, ShapesAndBarTypesFollowTheControllersSettings) {
    auto pager = homeShaped();
    auto bar = pager->barView();
    const float w = static_cast<float>(224.0 / 3);
    EXPECT_EQ(bar->getIndicateViewRectWithIndicateType(1), floats(0, 0, w, 44));
    EXPECT_EQ(bar->getIndicateViewRectWithIndicateType(7), (Rect{}));
    pager->indicateViewType.set(1);
    EXPECT_EQ(bar->indicateViewType, 1);
    pager->indicateImage.set(platform::ui::Image::named("dot"));
    EXPECT_EQ(bar->indicateView->image->name, "dot");
    pager->barType.set(0);
    EXPECT_EQ(bar->type, 0);
    EXPECT_EQ(bar->getButtonRectWithBarType(1, 2), (Rect{0, 88, 224, 44}));
    EXPECT_EQ(bar->getIndicateViewRectWithIndicateType(0), (Rect{223, 0, 1, 44}));
}

TEST_F(PagerTest, AGonePagerNoLongerFollowsAPaneThatOutlivesIt) {
    std::shared_ptr<WLNavigationContentView> pane;
    {
        auto pager = homeShaped();
        pane = pager->contentView();
        Application::shared().ensureKeyWindow()->setRootViewController(nullptr);
    }
    pane->setContentOffset({320, 0});  // no observer left to reach a destroyed pager
    SUCCEED();
}

}  // namespace
