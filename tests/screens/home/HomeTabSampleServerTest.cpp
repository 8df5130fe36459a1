// The home tab as the app shows it first, against the project's sample API
// server: the featured page fills, both lists fill and load a second page,
// and a row opens the video page.
#include <gtest/gtest.h>

#include <thread>

#include "screens/home/HotLastViewController.hpp"
#include "screens/home/RecommendViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "tests/screens/home/HomeFixture.hpp"
#include "tests/screens/shell/TabScenes.hpp"
#include "tests/support/SampleServerTest.hpp"

namespace hometest {
namespace {

class HomeTabSampleServerTest : public testsupport::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so this check
        // stops the test before any scene is registered when the base setup has already failed.
        if (HasFatalFailure()) return;
        // The tab scenes must be registered before the storyboard is asked for its initial
        // controller, which builds all three tabs.
        testsupport::registerTabScenes();
    }
};

// Walks the first tab end to end against real responses: layout, the first load of all three
// pages, one load-more per list, then a row tap.
TEST_F(HomeTabSampleServerTest, TheFirstTabShowsTheFeaturedPageAndListsThatLoadMoreAndOpenVideos) {
    auto tabs = std::dynamic_pointer_cast<MainTabBarController>(
        Tools::mainStoryboard().instantiateInitialViewController());
    ASSERT_TRUE(tabs);
    // Setting the tab controller as the key window's root is what loads the first tab's view,
    // which the assertion below on isViewLoaded expects.
    platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    ASSERT_EQ(tabs->viewControllers().size(), 3u);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    auto home = std::dynamic_pointer_cast<IndexViewController>(tabs->tabRoot(0));
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->isViewLoaded());
    // Only the presence of the other two tab roots is checked; their contents are covered
    // elsewhere.
    ASSERT_TRUE(tabs->tabRoot(1));  // the later tabs' seats
    ASSERT_TRUE(tabs->tabRoot(2));

    // The pager sits in the navigation bar with its three pages.
    EXPECT_EQ(home->navigationItem().titleView, home->barView());
    ASSERT_EQ(home->viewControllers.size(), 3u);
    EXPECT_EQ(home->barView()->buttons()[0]->titleForState(platform::ui::Normal), "精选");
    EXPECT_EQ(home->barView()->buttons()[1]->titleForState(platform::ui::Normal), "排行");
    EXPECT_EQ(home->barView()->buttons()[2]->titleForState(platform::ui::Normal), "最新");
    EXPECT_EQ(home->barView()->frame(), (platform::ui::Rect{0, 0, 224, 44}));
    // The content area is 320 wide and 455 high (568 - 49 - 64).
    EXPECT_EQ(home->contentView()->frame(), (platform::ui::Rect{0, 0, 320, 568 - 49 - 64}));
    EXPECT_EQ(tabs->tabBar().barTintColor, platform::ui::Color::rgb255(0xf1, 0xef, 0xef));

    auto featured = std::dynamic_pointer_cast<RecommendViewController>(home->viewControllers[0]);
    auto ranking = std::dynamic_pointer_cast<HotLastViewController>(home->viewControllers[1]);
    auto latest = std::dynamic_pointer_cast<HotLastViewController>(home->viewControllers[2]);
    ASSERT_TRUE(featured && ranking && latest);
    EXPECT_EQ(ranking->type(), ScreenTypeRanking);
    EXPECT_EQ(latest->type(), ScreenTypeLatest);

    // All three pages start loading as soon as the pager shows, so the wait covers the featured
    // model arriving and every refresh control stopping.
    settle([&] {
        return featured->activityModel() && !featured->refreshControl()->isRefreshing() &&
               !ranking->refreshControl()->isRefreshing() && !latest->refreshControl()->isRefreshing();
    });
    EXPECT_EQ(featured->bannerData().size(), 5u);
    EXPECT_EQ(featured->collectionView()->numberOfSections(), 5);
    // The header is a supplementary view and only exists after the collection view has laid out
    // its pending data.
    featured->collectionView()->reloadIfNeeded();
    auto header = std::dynamic_pointer_cast<HeaderView>(
        featured->collectionView()->supplementaryView(platform::ui::kCollectionElementKindSectionHeader, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bannerImages().size(), 5u);
    EXPECT_EQ(header->activityTitle()->text, "周末德比大战 精彩集锦抢先看");
    EXPECT_EQ(ranking->tableView()->numberOfRows(0), 10);
    EXPECT_EQ(latest->tableView()->numberOfRows(0), 10);

    // Each list first waits half a second, the delay after which the load-more footer shows, then
    // drags to the bottom offset (content height minus visible height) to trigger page two, taking
    // the row count from 10 to 20.
    for (auto& list : {ranking, latest}) {
        platform::RunLoop::main().advance(0.5);
        auto table = list->tableView();
        table->dragTo({0, table->contentSize.height - table->frame().height});
        settle([&] { return !list->isLoadMore(); });
        EXPECT_EQ(table->numberOfRows(0), 20);
    }
    // The ranking's second page follows its first in the data's order.
    EXPECT_EQ(ranking->responseData()[10]->rank_id(), "111");
    EXPECT_EQ(latest->responseData()[10]->rank_id(), "111");

    ASSERT_TRUE(home->barView()->buttons()[1]->tap());
    EXPECT_TRUE(ranking->tableView()->scrollsToTop);
    // Tapping row 0 pushes the video page onto the home tab's stack; the push is animated, hence
    // the wait below.
    ASSERT_TRUE(ranking->tableView()->tapRow({0, 0}));
    auto nav = home->navigationController();
    settle([&] { return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController()) != nullptr; });
    auto page = std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "107");
    EXPECT_EQ(page->type, ScreenTypeVideoPage);
    // Only the path is checked, because the host part of the URL comes from the sample server's
    // address.
    EXPECT_NE(page->video_url.find("/pages/video/107.html"), std::string::npos);
}

// The scanner is not pushed onto the home stack but presented wrapped in its own navigation
// controller, so it is looked for at the key window's top.
TEST_F(HomeTabSampleServerTest, TheScannerButtonPresentsTheScannerInANewStack) {
    auto tabs = std::dynamic_pointer_cast<MainTabBarController>(
        Tools::mainStoryboard().instantiateInitialViewController());
    platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    auto home = std::dynamic_pointer_cast<IndexViewController>(tabs->tabRoot(0));
    ASSERT_TRUE(home && home->scannerButton());
    ASSERT_TRUE(home->scannerButton()->tap());
    auto presented = std::dynamic_pointer_cast<platform::ui::NavigationController>(
        platform::ui::Application::shared().keyWindow()->topViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<ScannerViewController>(presented->topViewController()));
}

}  // namespace
}  // namespace hometest
