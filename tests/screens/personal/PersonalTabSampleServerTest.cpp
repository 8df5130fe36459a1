// The personal tab against the project's sample API server: sign in with
// the demo account through the sign-in screen, add a video to watch later,
// see it on the watch-later page, remove it; the recommended and bonus
// lists fill, load more and open their videos.
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/NetworkActivityIndicator.hpp"
#include "screens/account/LoginViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/personal/ChoicenessViewController.hpp"
#include "screens/personal/PersonalCells.hpp"
#include "screens/personal/SeeLaterViewController.hpp"
#include "screens/personal/WelfareViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "tests/screens/personal/PersonalFixture.hpp"
#include "tests/screens/shell/TabScenes.hpp"
#include "tests/support/SampleServerTest.hpp"

namespace personaltest {
namespace {

// Builds the real tab bar against the sample server and keeps the personal tab's controller loaded
// for each test.
class PersonalTabSampleServerTest : public testsupport::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so this override
        // has to stop here itself.
        if (HasFatalFailure()) return;
        // The tab scenes are registered before showTabs builds the tab bar from them.
        testsupport::registerTabScenes();
        tabs = testsupport::showTabs();
        ASSERT_TRUE(tabs);
        tabs->setSelectedIndex(2);
        me = std::dynamic_pointer_cast<MeViewController>(tabs->tabRoot(2));
        ASSERT_TRUE(me);
        me->view();
    }
    // Waits until the network indicator counts no request in flight, then moves the clock 1 s so
    // work timed after the replies also runs.
    void repliesIn() {
        settle([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
        platform::RunLoop::main().advance(1);
    }
    // Follows the presentation chain up from the tabs and returns the first navigation stack whose
    // top screen is the real sign-in controller, or null when none is presented.
    std::shared_ptr<LoginViewController> presentedLogin() {
        for (std::shared_ptr<platform::ui::ViewController> vc = tabs; vc; vc = vc->presentedViewController()) {
            auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(vc);
            if (auto login = nav ? std::dynamic_pointer_cast<LoginViewController>(nav->topViewController()) : nullptr)
                return login;
        }
        return nullptr;
    }
    template <class Page>
    std::shared_ptr<Page> page(std::size_t i) {
        // at() throws for an index beyond the four pages, and the cast gives null when the page
        // has another type.
        return std::dynamic_pointer_cast<Page>(me->viewControllers.at(i));
    }
    std::shared_ptr<VideoDetailPage> openRow(const std::shared_ptr<platform::ui::TableView>& table, long row) {
        auto nav = me->navigationController();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(table->tapRow({0, row}));
        // Waits for the tap's push to put a video page on top of the personal tab's stack.
        settle([&] { return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController()) != nullptr; });
        auto opened = std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
        // The page is popped without animation, so the next openRow starts from the tab's own
        // screen again.
        nav->popViewController(false);
        return opened;
    }

    std::shared_ptr<MainTabBarController> tabs;
    std::shared_ptr<MeViewController> me;
};

TEST_F(PersonalTabSampleServerTest, TheDemoUserAddsAVideoToWatchLaterSeesItAndRemovesIt) {
    auto seeLater = page<SeeLaterViewController>(1);
    ASSERT_TRUE(seeLater);
    // While nobody is signed in, the watch-later table is hidden.
    EXPECT_TRUE(seeLater->tableView()->hidden);

    // Sign in from the header.
    ASSERT_TRUE(me->nickNameBtn()->tap());
    // One second on the clock lets the sign-in screen finish appearing before it is looked up.
    platform::RunLoop::main().advance(1);
    auto login = presentedLogin();
    ASSERT_TRUE(login);
    login->loadViewIfNeeded();
    // Asks for the first three cells, so the table's rows are built before the email and password
    // fields are filled.
    for (long row = 0; row < 3; ++row) login->tableView()->cellForRow({0, row});
    login->emailField()->setText("demo@example.com");
    login->passwdField()->setText("123456");
    ASSERT_TRUE(login->confirmButton()->tap());
    // settle only waits; the ASSERT after repliesIn is what fails the test if sign-in never
    // happened.
    settle([] { return Tools::isLogin(); });
    repliesIn();
    ASSERT_TRUE(Tools::isLogin());
    EXPECT_FALSE(me->nickNameBtn()->enabled());
    EXPECT_EQ(me->nickNameBtn()->titleForState(platform::ui::Normal), Tools::user().nickname());
    EXPECT_FALSE(seeLater->tableView()->hidden);

    // The demo user's list as the server starts it: 103, 109, 122.
    settle([&] { return seeLater->responseData().size() == 3u && !seeLater->isRefresh(); });
    ASSERT_EQ(seeLater->responseData().size(), 3u);
    EXPECT_EQ(seeLater->responseData()[0]->seelater_id().int64Value(), 103);

    // Added through the shared watch-later call, as the video page will.
    Tools::addSeeLaterVideoWithVideoID("101", me->view(), true);
    // The new video is put first: 101 comes before the server's first entry, 103.
    settle([&] { return seeLater->responseData().size() == 4u; });
    ASSERT_EQ(seeLater->responseData().size(), 4u);
    EXPECT_EQ(seeLater->responseData()[0]->seelater_id().int64Value(), 101);
    EXPECT_TRUE(toastSaid(Tools::kSeeLaterAddedText));
    auto table = seeLater->tableView();
    auto cell = std::dynamic_pointer_cast<SeeLaterCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text, "国安3比1逆转申花 比埃拉传射建功");
    // The label text keeps its trailing spaces.
    EXPECT_EQ(cell->durationLabel()->text, "02:28   ");

    auto opened = openRow(table, 0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->video_id, "101");
    // An entry from the watch-later list opens with match id "0".
    EXPECT_EQ(opened->match_id, "0");
    EXPECT_EQ(opened->type, ScreenTypeVideoPage);

    cell = std::dynamic_pointer_cast<SeeLaterCell>(table->cellForRow({0, 0}));
    // Swiping right shows the cell's right utility buttons, whose first one removes the entry.
    ASSERT_TRUE(cell->swipeTo(platform::ui::SwipeCellState::Right));
    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    settle([&] { return seeLater->responseData().size() == 3u; });
    ASSERT_EQ(seeLater->responseData().size(), 3u);
    // With 101 gone, 103 is first again.
    EXPECT_EQ(seeLater->responseData()[0]->seelater_id().int64Value(), 103);

    // The server agrees: a pull brings the list without it.
    ASSERT_TRUE(seeLater->refreshControl()->pull());
    repliesIn();
    ASSERT_EQ(seeLater->responseData().size(), 3u);
    for (auto& e : seeLater->responseData()) EXPECT_NE(e->seelater_id().int64Value(), 101);
}

TEST_F(PersonalTabSampleServerTest, TheRecommendedAndBonusListsFillLoadMoreAndOpenTheirVideos) {
    auto recommended = page<ChoicenessViewController>(0);
    auto bonus = page<WelfareViewController>(3);
    ASSERT_TRUE(recommended && bonus);
    // Both lists load on their own; this waits until neither is refreshing any more.
    settle([&] {
        return !recommended->refreshControl()->isRefreshing() && !bonus->refreshControl()->isRefreshing();
    });
    EXPECT_EQ(recommended->tableView()->numberOfRows(0), 10);
    EXPECT_EQ(bonus->tableView()->numberOfRows(0), 10);
    // The first entry of each list is the first record the sample server sends for it.
    EXPECT_EQ(recommended->responseData()[0]->choiceness_id(), "112");
    EXPECT_EQ(bonus->responseData()[0]->welfare_id(), "125");

    platform::RunLoop::main().advance(0.5);
    for (auto table : {recommended->tableView(), bonus->tableView()}) {
        // The table is laid out first so contentSize is current before the drag target is worked
        // out.
        table->reloadIfNeeded();
        // Dragging to contentSize.height minus the frame height reaches the very end: content 800
        // high in a 400-high frame is dragged to y 400.
        table->dragTo({0, table->contentSize.height - table->frame().height});
    }
    settle([&] { return !recommended->isLoadMore() && !bonus->isLoadMore(); });
    // 16 = 10 + 6 and 12 = 10 + 2: the second pages add six recommended entries and two bonus
    // entries.
    EXPECT_EQ(recommended->responseData().size(), 16u);
    EXPECT_EQ(bonus->responseData().size(), 12u);

    // Row 1 of the recommended list opens video 101, while row 0 of the bonus list opens 125, the
    // same as its first record.
    auto video = openRow(recommended->tableView(), 1);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video_id, "101");
    EXPECT_EQ(video->type, ScreenTypeVideoPage);
    EXPECT_NE(video->video_url.find("/pages/video/101.html"), std::string::npos);
    video = openRow(bonus->tableView(), 0);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video_id, "125");
    // A bonus entry opens with an empty match id, unlike a watch-later entry, which gives "0".
    EXPECT_EQ(video->match_id, "");
    EXPECT_NE(video->video_url.find("/pages/video/125.html"), std::string::npos);
}

}  // namespace
}  // namespace personaltest
