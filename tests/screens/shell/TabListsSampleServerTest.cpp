// Every page of the three tabs against the project's sample API server: a
// person scrolls each list to its very end, sees the last row above the
// tab bar, and a tap on it opens it.
#include <gtest/gtest.h>

#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/Toast.hpp"
#include "screens/WebViewController.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/home/IndexViewController.hpp"
#include "screens/matches/MatchListViewController.hpp"
#include "screens/matches/MatchViewController.hpp"
#include "screens/personal/MeViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "tests/screens/shell/TabScenes.hpp"
#include "tests/support/SampleServerTest.hpp"

namespace {

using platform::ui::Rect;

// The last row must end at or above 568 - 49 = 519 points; the check further down allows half a
// point more for rounding.
constexpr double kScreenHeight = 568;
constexpr double kTabBarHeight = 49;

class TabListsSampleServerTest : public testsupport::SampleServerTest {
protected:
    sampleserver::SampleServer::Options serverOptions() override { return clockedAtStart(); }
    // Once the base SetUp has failed fatally, the scenes are not registered and the tabs are not
    // shown, and gtest then skips the test body.
    void SetUp() override {
        SampleServerTest::SetUp();
        if (HasFatalFailure()) return;
        testsupport::registerTabScenes();
        tabs = testsupport::showTabs();
        ASSERT_TRUE(tabs);
    }
    // Waits until no network activity is counted, then runs the main loop one more second so timed
    // load-more endings and footer changes finish; the result of settle is ignored, so a reply
    // that never comes does not fail here.
    void repliesIn() {
        settle([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
        platform::RunLoop::main().advance(1);  // load-more endings and footers
    }
    // As `scroll down` does, again and again until the list grows no more.
    std::shared_ptr<platform::ui::ScrollView> scrollToTheEnd() {
        // The main scroll view is captured again on each round, since a tap or reload can put a
        // different list on screen; a null capture returns null at once.
        std::shared_ptr<platform::ui::ScrollView> list;
        // Starting at -1 means the first round never stops, because no content height equals it.
        double height = -1;
        for (int round = 0; round < 20; ++round) {
            list = platform::ui::ScreenOutline::capture().mainScrollView();
            if (!list) return nullptr;
            // Stops only when the height has not changed since the last swipe and the list already
            // sits at its deepest offset. For example, 1000 grows to 1500 after a swipe, the next
            // round swipes again, and the round after that sees 1500 twice and breaks. After 20
            // rounds the list is returned even if it still grows.
            if (list->contentSize.height == height && list->contentOffset().y == list->maxContentOffset().y) break;
            height = list->contentSize.height;
            list->swipeTo(list->maxContentOffset());
            repliesIn();
        }
        return list;
    }

    std::shared_ptr<MainTabBarController> tabs;
};

TEST_F(TabListsSampleServerTest, OnEveryTabPageTheLastRowIsReachedAboveTheTabBarAndOpens) {
    struct Case {
        long tab;
        long page;
        const char* title;
        // When set, the tap on the last row shows a toast whose text must equal kNoVideoText
        // instead of pushing a detail page.
        bool finishedWithoutVideo = false;  // a tap answers "no video" instead
    } cases[] = {
        {0, 0, "精选"}, {0, 1, "排行"}, {0, 2, "最新"},
        {1, 0, "热门"}, {1, 1, "全部"}, {1, 2, "结束", true},
        {2, 0, "推荐您"}, {2, 3, "福利哟"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(tabs->tapTab(c.tab));
        auto root = std::dynamic_pointer_cast<UniversalNavigationController>(tabs->tabRoot(c.tab));
        ASSERT_TRUE(root);
        // Taps the page's own bar button to select it; at() fails loudly if the page index is
        // beyond the bar's buttons.
        ASSERT_TRUE(root->barView()->buttons().at(static_cast<std::size_t>(c.page))->tap());
        platform::RunLoop::main().advance(1);
        repliesIn();

        auto list = scrollToTheEnd();
        ASSERT_TRUE(list);
        auto outline = platform::ui::ScreenOutline::capture();
        const platform::ui::OutlineItem* last = nullptr;
        // Keeps the last row or cell in the order the outline lists its items.
        for (auto& item : outline.items())
            if (item.kind == platform::ui::OutlineItem::Kind::Row || item.kind == platform::ui::OutlineItem::Kind::Cell)
                last = &item;
        ASSERT_TRUE(last) << outline.text();
        // The list's own last row, whole and above the tab bar.
        if (auto table = std::dynamic_pointer_cast<platform::ui::TableView>(list)) {
            // The expected index path is the final row or item of the last section the list
            // reports.
            const long s = table->numberOfSections() - 1;
            EXPECT_EQ(last->indexPath, (platform::ui::IndexPath{s, table->numberOfRows(s) - 1})) << outline.text();
        } else {
            auto grid = std::dynamic_pointer_cast<platform::ui::CollectionView>(list);
            ASSERT_TRUE(grid);
            const long s = grid->numberOfSections() - 1;
            EXPECT_EQ(last->indexPath, (platform::ui::IndexPath{s, grid->numberOfItems(s) - 1})) << outline.text();
        }
        // The bottom edge is taken after converting the row's bounds out of its own view.
        Rect onScreen = last->view->convertRect(last->view->bounds(), nullptr);
        EXPECT_LE(onScreen.maxY(), kScreenHeight - kTabBarHeight + 0.5) << "behind the tab bar";

        auto nav = root->navigationController();
        ASSERT_TRUE(nav);
        if (last->table) ASSERT_TRUE(last->table->tapRow(last->indexPath));
        else ASSERT_TRUE(last->collection->tapItem(last->indexPath));
        // Nothing was pushed, so there is nothing to pop, and the loop moves on to the next case.
        if (c.finishedWithoutVideo) {
            auto toast = platform::ui::Toast::latest();
            ASSERT_TRUE(toast);
            EXPECT_EQ(toast->labelText + toast->detailsLabelText, MatchListViewController::kNoVideoText);
            continue;
        }
        // Waits for the detail page to come to the top; the ASSERT after it fails the case if it
        // never does.
        settle([&] { return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController()) != nullptr; });
        ASSERT_TRUE(std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController()));
        // The navigation stack is popped without animation and the main loop is run, so the next
        // case starts from the tab's root.
        nav->popToRootViewController(false);
        platform::RunLoop::main().advance(1);
    }

    // Every page's list, those that start empty included, takes its pane's
    // height: the tab pages' screen height - 49 - 64, 50 less under the
    // personal tab's bar.
    for (long t = 0; t < 3; ++t) {
        auto root = std::dynamic_pointer_cast<UniversalNavigationController>(tabs->tabRoot(t));
        ASSERT_TRUE(root);
        // For tabs 0 and 1 the pane is 568 - 49 - 64 = 455 points high; for tab 2 it is 50 less,
        // 405.
        const double paneHeight = kScreenHeight - kTabBarHeight - 64 - (t == 2 ? 50 : 0);
        EXPECT_EQ(root->contentView()->frame().height, paneHeight);
        for (auto& page : root->viewControllers) {
            SCOPED_TRACE(page->title());
            auto pageView = page->view();
            EXPECT_EQ(pageView->frame().height, paneHeight);
            auto list = pageView->find<platform::ui::ScrollView>();
            ASSERT_TRUE(list);
            // The list must fill its page exactly, including lists that have no rows yet.
            EXPECT_EQ(list->frame(), pageView->bounds());
        }
        // As the phone's autoresizing does, a resized pane takes its pages and lists along.
        auto pane = root->contentView();
        Rect f = pane->frame();
        // The pane is shrunk by 20 points, each page's list must follow, and then the original
        // frame is put back so the pane is left as it was found.
        pane->setFrame({f.x, f.y, f.width, f.height - 20});
        for (auto& page : root->viewControllers)
            EXPECT_EQ(page->view()->find<platform::ui::ScrollView>()->frame().height, f.height - 20);
        pane->setFrame(f);
    }
}

}  // namespace
