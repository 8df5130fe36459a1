// The match tab as the app shows it, against the project's sample API
// server: the second tab lists its days, loads more, and a reminder set on
// a coming match fires on the clock; its row opens that match's page.
#include <gtest/gtest.h>

#include <thread>

#include "platform/services/LocalNotifications.hpp"
#include "screens/home/IndexViewController.hpp"
#include "screens/matches/MatchReminder.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "tests/screens/matches/MatchFixture.hpp"
#include "tests/screens/shell/TabScenes.hpp"
#include "tests/support/SampleServerTest.hpp"

namespace matchtest {
namespace {

class MatchTabSampleServerTest : public testsupport::SampleServerTest {
protected:
    sampleserver::SampleServer::Options serverOptions() override { return clockedAtStart(); }
    void SetUp() override {
        SampleServerTest::SetUp();
        if (HasFatalFailure()) return;
        testsupport::registerTabScenes();
    }
};

TEST_F(MatchTabSampleServerTest, TheSecondTabListsDaysLoadsMoreAndARemindedMatchFiresAndOpens) {
    auto tabs = std::dynamic_pointer_cast<MainTabBarController>(
        Tools::mainStoryboard().instantiateInitialViewController());
    ASSERT_TRUE(tabs);
    platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    auto root = std::dynamic_pointer_cast<MatchViewController>(tabs->tabRoot(1));
    ASSERT_TRUE(root);
    EXPECT_EQ(tabs->viewControllers()[1]->tabBarItem().title, "比赛");
    root->loadViewIfNeeded();
    EXPECT_EQ(root->navigationItem().titleView, root->barView());
    ASSERT_EQ(root->viewControllers.size(), 3u);
    EXPECT_EQ(root->barView()->buttons()[0]->titleForState(platform::ui::Normal), "热门");
    EXPECT_EQ(root->barView()->buttons()[1]->titleForState(platform::ui::Normal), "全部");
    EXPECT_EQ(root->barView()->buttons()[2]->titleForState(platform::ui::Normal), "结束");
    EXPECT_EQ(root->barView()->frame(), (platform::ui::Rect{0, 0, 224, 44}));
    EXPECT_EQ(root->contentView()->frame(), (platform::ui::Rect{0, 0, 320, 568 - 49 - 64}));

    auto hot = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[0]);
    auto all = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[1]);
    auto over = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[2]);
    ASSERT_TRUE(hot && all && over);
    EXPECT_EQ(hot->type(), ScreenTypeMatchHot);
    EXPECT_EQ(all->type(), ScreenTypeMatchAll);
    EXPECT_EQ(over->type(), ScreenTypeMatchOver);
    // Loaded without moving the clock, so the server's kick-offs are exact.
    ASSERT_TRUE(waitFor([&] {
        return !hot->refreshControl()->isRefreshing() && !all->refreshControl()->isRefreshing() &&
               !over->refreshControl()->isRefreshing();
    }, 20));

    // All: today and the two days after, three a page; the finished page the last three days.
    auto table = all->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRows(0), 6);
    EXPECT_EQ(over->tableView()->numberOfSections(), 3);
    EXPECT_GT(hot->tableView()->numberOfSections(), 0);
    const auto& today = all->responseData()[0];
    EXPECT_EQ(MatchListViewController::headerText(today),
              Tools::formatterDate(today[0]->strtotime(), "M月d日 EEEE"));

    // A match 25 minutes ahead: its reminder, fired ten minutes before it.
    long row = -1;
    for (std::size_t i = 0; i < today.size(); ++i)
        if (today[i]->match_id() == "5020") row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    auto coming = today[static_cast<std::size_t>(row)];
    table->scrollToRow({0, row}, platform::ui::TableView::ScrollPosition::Top, false);
    auto rowCell = std::dynamic_pointer_cast<MatchCell>(table->cellForRow({0, row}));
    ASSERT_TRUE(rowCell);
    ASSERT_TRUE(rowCell->clockButton()->tap());
    auto scheduled = platform::LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    const double kickoff = platform::strings::doubleValue(coming->strtotime());
    EXPECT_EQ(scheduled[0].fireDate->seconds, MatchReminder::fireDate(kickoff));

    // Load more: the next days come after the last one held.
    platform::RunLoop::main().advance(0.5);
    table->dragTo({0, std::max(0.0, table->contentSize.height - table->frame().height)});
    settle([&] { return !all->isLoadMore(); });
    EXPECT_EQ(table->numberOfSections(), 6);
    EXPECT_GT(all->responseData()[3][0]->date(), all->responseData()[2][0]->date());

    // The clock reaches the fire date.
    const double wait = scheduled[0].fireDate->seconds - platform::RunLoop::main().now();
    ASSERT_GT(wait, 0);
    platform::RunLoop::main().advance(wait);
    auto fired = platform::LocalNotifications::shared().delivered();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(*platform::find(fired[0].userInfo, "url")->asString(), "match/5020");
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduled().empty());

    // Its row opens that match's page.
    ASSERT_TRUE(table->tapRow({0, row}));
    auto nav = root->navigationController();
    settle([&] { return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController()) != nullptr; });
    auto opened = std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->match_id, "5020");
    EXPECT_EQ(opened->type, ScreenTypeMatchPage);
    EXPECT_EQ(opened->match_status, 1);
}

}  // namespace
}  // namespace matchtest
