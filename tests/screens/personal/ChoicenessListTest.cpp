// The recommended page: pages by number, skips a page that repeats the one
// received last (a few in a row at most), starts a load-more during a pull
// and puts its page after the pull's, and its two swipe buttons: watch later and a removal on this device only.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>

#include "core/util/LoadingDataView.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "screens/personal/ChoicenessViewController.hpp"
#include "screens/personal/PersonalCells.hpp"
#include "tests/screens/personal/PersonalFixture.hpp"
#include "tests/support/HeldReplies.hpp"

using platform::ui::IndexPath;
using platform::ui::TableView;

namespace personaltest {
namespace {

// Fixture for the recommended list: builds it from the storyboard, hosts it in a navigation
// controller, and reads back its rows and the page numbers sent to "recommendVideo".
class ChoicenessListTest : public PersonalTest {
protected:
    // The list gets its featured type before it is hosted. The navigation controller is kept in
    // nav so that topVideoPage can later find the page a row tap pushes.
    std::shared_ptr<ChoicenessViewController> makeList() {
        auto list = Tools::mainStoryboard().instantiate<ChoicenessViewController>(
            ChoicenessViewController::kStoryboardIdentifier);
        list->setType(ScreenTypeFeatured);
        nav = host(list);
        return list;
    }
    // Returns null when the table has no ChoicenessCell for row r of section 0.
    std::shared_ptr<ChoicenessCell> row(const std::shared_ptr<ChoicenessViewController>& list, long r) {
        return std::dynamic_pointer_cast<ChoicenessCell>(list->tableView()->cellForRow({0, r}));
    }
    // The ids of the held rows, in row order, compared against idRange runs.
    static std::vector<std::string> ids(const std::shared_ptr<ChoicenessViewController>& list) {
        std::vector<std::string> out;
        for (auto& r : list->responseData()) out.push_back(r->choiceness_id());
        return out;
    }
    // The "page" parameter of every recommendVideo request in the order sent, so skipped repeat
    // pages still appear here.
    std::vector<std::string> pagesAsked() {
        std::vector<std::string> out;
        for (auto& r : requests("recommendVideo")) out.push_back(r.param("page"));
        return out;
    }
    std::shared_ptr<platform::ui::NavigationController> nav;
};

// A page counts as a repeat when its first id matches the first id of the page received last; the
// repeat is dropped and the next page is asked at once.
TEST_F(ChoicenessListTest, APageThatBeginsLikeTheLastOneIsSkippedForTheNext) {
    answer([](const RecordedRequest& r) {
        const std::string p = r.param("page");
        if (p == "1") return reply(videos(100, 10));               // begins with A = 100
        if (p == "2") return reply(videos(100, 10));               // a repeat: dropped
        if (p == "3") return reply(videos(200, 4));                // B = 200
        return reply(json::array());
    });
    auto list = makeList();
    reloaded(list);
    EXPECT_EQ(list->lastId(), "100");
    scrollToEnd(list);
    // Trace: page 1 holds 10 rows from 100; page 2 also begins with 100 and is skipped; page 3
    // brings 4 rows from 200. That gives 14 rows, with "200" at index 10 and the page number at 3.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_EQ(list->responseData().size(), 14u);
    EXPECT_EQ(list->responseData()[10]->choiceness_id(), "200");
    EXPECT_EQ(list->lastId(), "200");
    EXPECT_EQ(list->currentPage(), 3);
    // Only page 3's four rows are inserted. The skipped page never touches the table.
    EXPECT_EQ(list->tableView()->lastUpdate().insertedRows.size(), 4u);
}

// Every page begins with 100, so each load-more page after the first is a repeat.
TEST_F(ChoicenessListTest, AServerThatRepeatsItsPageForeverEndsLoadingMoreAfterAFewSkips) {
    answer([](const RecordedRequest&) { return reply(videos(100, 10)); });
    auto list = makeList();
    reloaded(list);
    scrollToEnd(list);
    // Page 2 is skipped, then 3 and 4 are also skipped, and then loading more stops. The list ends
    // with load-more off and no footer.
    idle();
    // Page 2, and the pages skipped after it, then nothing more.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_FALSE(list->canLoadMore());
    EXPECT_FALSE(list->isLoadMore());
    EXPECT_FALSE(list->tableView()->tableFooterView());
    EXPECT_EQ(list->responseData().size(), 10u);
    // Once loading more has ended, scrolling to the end sends no request, so the count stays at
    // four.
    scrollToEnd(list);
    EXPECT_EQ(requests("recommendVideo").size(), 4u);

    // A pull starts over.
    answer([](const RecordedRequest& r) {
        return r.param("page") == "1" ? reply(videos(100, 10)) : reply(videos(300, 2));
    });
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    scrollToEnd(list);
    EXPECT_EQ(requests("recommendVideo").back().param("page"), "2");
    EXPECT_EQ(list->responseData().size(), 12u);
}

// A pull does not hold loading more back: page 2 asked during the pull
// belongs after the pull's page 1, even when it answers first, and the
// page number stays that of the rows shown.
TEST_F(ChoicenessListTest, APageAskedDuringAPullFollowsThePullsFirstPageEvenWhenItAnswersFirst) {
    // The gate holds back whichever reply waits on it until letGo is called.
    testsupport::HeldReplies replies;
    auto held = replies.gate();
    std::atomic<int> reloads{0};
    answer([&reloads, held](const RecordedRequest& r) {
        const std::string p = r.param("page");
        if (p == "1") {
            // The first page 1 is the initial load and answers at once. The second is the pull's,
            // which blocks here, so page 2 is answered before it.
            if (++reloads > 1) held.wait();  // the pull's page 1 comes last
            return reply(videos(100, 10));
        }
        if (p == "2") return reply(videos(110, 10));
        if (p == "3") return reply(videos(120, 5));
        return reply(json::array());
    });
    auto list = makeList();
    reloaded(list);
    ASSERT_TRUE(list->refreshControl()->pull());
    auto table = list->tableView();
    // Dragging to the bottom while the pull is still out starts a load-more. The refresh flag
    // reads false even so.
    table->dragTo({0, table->contentSize.height - table->frame().height});
    EXPECT_TRUE(list->isLoadMore());
    EXPECT_FALSE(list->isRefresh());
    // Page 2 has answered; only the pull is still out.
    ASSERT_TRUE(settle([&] {
        return pagesAsked().size() == 3 && platform::NetworkActivityIndicator::shared().activityCount() == 1;
    }));
    platform::RunLoop::main().advance(0.5);
    // Page 2's reply has arrived but is not applied yet. The rows stay at the first page's 10.
    EXPECT_EQ(list->responseData().size(), 10u) << "page 2 waits for the pull's page 1";
    replies.letGo();
    settle([&] { return !list->isLoadMore() && !list->refreshControl()->isRefreshing(); });
    // After the pull's page 1 lands, page 2 follows it: ids 100 to 119, with the page number at 2.
    EXPECT_EQ(ids(list), idRange(100, 20));
    EXPECT_EQ(list->currentPage(), 2);

    scrollToEnd(list);
    // The pull's page 1 and page 2 were out together, so they reach the
    // server in either order; the next page asked after them is 3.
    auto asked = pagesAsked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked.back(), "3");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "1", "2", "3"}));
    // Page 3 adds its 5 rows, giving ids 100 to 124.
    EXPECT_EQ(ids(list), idRange(100, 25));
}

// A page skipped as a repeat asks for the next one; when a pull starts
// meanwhile, the skip ends there and steps no page number the pull reset.
TEST_F(ChoicenessListTest, ASkipStillRunningWhenAPullStartsStepsNoPageNumber) {
    testsupport::HeldReplies replies;
    auto held = replies.gate();
    answer([held](const RecordedRequest& r) {
        const std::string p = r.param("page");
        // Page 3 is held, so its repeat check runs only after the pull has begun.
        if (p == "3") held.wait();
        if (p == "1" || p == "2" || p == "3") return reply(videos(100, 10));  // 2 and 3 repeat page 1
        return reply(videos(200, 10));
    });
    auto list = makeList();
    reloaded(list);
    auto table = list->tableView();
    table->reloadIfNeeded();
    // The drag asks for page 2, which repeats page 1 and is skipped, so page 3 is asked and held.
    table->dragTo({0, table->contentSize.height - table->frame().height});
    ASSERT_TRUE(settle([&] { return pagesAsked().size() == 3; })) << "page 2 skipped, page 3 asked";
    // The pull goes out while page 3 is held and is the fourth request.
    ASSERT_TRUE(list->refreshControl()->pull());
    ASSERT_TRUE(settle([&] { return pagesAsked().size() == 4; }));
    replies.letGo();
    settle([&] { return !list->isLoadMore() && !list->refreshControl()->isRefreshing(); });
    idle();
    // Page 3's reply is also a repeat, yet no page 4 is asked. The skip stops at the pull, which
    // leaves page 1 as the current page with its 10 rows.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "1"}));
    EXPECT_EQ(list->currentPage(), 1);
    EXPECT_EQ(ids(list), idRange(100, 10));

    // The next load-more starts again from page 2 (and skips its repeats).
    scrollToEnd(list);
    // Load-more starts over from 2. Pages 2 and 3 repeat page 1 and are skipped, and page 4 brings
    // ids 200 to 209, for 20 rows in all.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "1", "2", "3", "4"}));
    EXPECT_EQ(list->responseData().size(), 20u);
}

TEST_F(ChoicenessListTest, RowsShowTheVideoWithItsCreationTimeAndATapOpensIt) {
    answer([](const RecordedRequest&) {
        json list = videos(101, 2);
        // Only row 0 gets a match id and a duration, so the detail page opened from it carries
        // both.
        list[0]["match_id"] = "9001";
        list[0]["duration"] = "59";
        list[1]["video_title"] = 12345;  // a number where text is meant shows as its text
        return reply(list);
    });
    auto list = makeList();
    reloaded(list);
    auto first = row(list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title()->text, "title 101");
    EXPECT_EQ(first->leagueName()->text, "2024-05-01");
    EXPECT_EQ(first->infoLabel()->text, "播放：1101  分享：2101");
    // A duration of "59" seconds shows as minutes and seconds, padded with trailing spaces.
    EXPECT_EQ(first->durationLabel()->text, "00:59   ");
    EXPECT_EQ(row(list, 1)->title()->text, "12345");

    auto buttons = first->rightUtilityButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->titleForState(platform::ui::Normal), "       稍后看       ");
    EXPECT_EQ(buttons[0]->backgroundColor, platform::ui::Color::rgb255(0xb8, 0xb5, 0xb5));
    EXPECT_EQ(buttons[1]->titleForState(platform::ui::Normal), "  别瞎推荐了,朕不爱看  ");
    EXPECT_EQ(buttons[1]->backgroundColor, platform::ui::Color::rgb255(0xef, 0x0d, 0x00));
    // The watch-later button's frame is as wide as the screen.
    EXPECT_EQ(buttons[0]->frame().width, 320);
    // The cell has no left utility buttons, so a swipe to the left does nothing.
    EXPECT_FALSE(first->swipeTo(platform::ui::SwipeCellState::Left));

    // The tap pushes a video page. The test advances past the transition before reading the fields
    // it copied from row 0.
    ASSERT_TRUE(list->tableView()->tapRow({0, 0}));
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto page = topVideoPage(nav);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "101");
    EXPECT_EQ(page->match_id, "9001");
    EXPECT_EQ(page->preview_url, "http://127.0.0.1/img/101.jpg");
    EXPECT_EQ(page->type, ScreenTypeVideoPage);
    EXPECT_EQ(page->video_url, "http://127.0.0.1/pages/video/101.html");
    EXPECT_EQ(page->text, "title 101");
    EXPECT_EQ(page->tags, "tag101");
}

// The remove button deletes the row from this list only; no request is sent.
TEST_F(ChoicenessListTest, TheRemoveButtonDropsOnlyThatRowUntilAPullBringsItBack) {
    answer([](const RecordedRequest&) { return reply(videos(100, 4)); });
    auto list = makeList();
    reloaded(list);
    auto cell = row(list, 2);
    ASSERT_TRUE(cell->swipeTo(platform::ui::SwipeCellState::Right));
    ASSERT_TRUE(cell->pressRightUtilityButton(1));
    ASSERT_EQ(list->responseData().size(), 3u);
    // Removing row 2 ("102") moves "103" up into index 2. Only that index path is deleted from the
    // table.
    EXPECT_EQ(list->responseData()[2]->choiceness_id(), "103");
    EXPECT_EQ(list->tableView()->lastUpdate().deletedRows, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_TRUE(cell->isUtilityButtonsHidden());
    idle();
    EXPECT_EQ(requests("recommendVideo").size(), 1u) << "nothing goes to the server";

    // A pull reloads page 1 from the server and brings the removed row back.
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    EXPECT_EQ(list->responseData().size(), 4u);
}

TEST_F(ChoicenessListTest, AFailedOrEmptyReloadLeavesTheRowsAndTheTableUntouched) {
    answer([](const RecordedRequest&) { return reply(videos(100, 4)); });
    auto list = makeList();
    reloaded(list);
    auto table = list->tableView();
    table->reloadIfNeeded();
    const std::size_t cellsBefore = table->cellsRequested();
    ASSERT_GT(cellsBefore, 0u);
    // A server error with status 500 and an empty array are both treated as a failed reload.
    for (auto failure : {reply("服务器错误", "500"), reply(json::array())}) {
        answer([failure](const RecordedRequest&) { return failure; });
        ASSERT_TRUE(list->refreshControl()->pull());
        reloaded(list);
        EXPECT_FALSE(table->hasPendingReload());
        table->reloadIfNeeded();
        // The number of cells requested does not change, which shows the table was not reloaded.
        EXPECT_EQ(table->cellsRequested(), cellsBefore) << "the table was reloaded";
        EXPECT_EQ(list->responseData().size(), 4u);
    }
}

// Watch later needs a signed-in user. When signed out it presents the sign-in screen and sends
// nothing.
TEST_F(ChoicenessListTest, WatchLaterSignedOutPresentsTheSignInScreenAndSignedInAddsTheVideo) {
    answer([](const RecordedRequest& r) {
        if (r.param("a") == "addWatchLaterVideo") return reply("添加成功");
        return reply(videos(100, 3));
    });
    auto list = makeList();
    reloaded(list);
    auto cell = row(list, 1);
    ASSERT_TRUE(cell->swipeTo(platform::ui::SwipeCellState::Right));
    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    EXPECT_TRUE(loginPresented());
    EXPECT_TRUE(cell->isUtilityButtonsHidden());
    idle();
    EXPECT_TRUE(requests("addWatchLaterVideo").empty());
    // The sign-in screen is dismissed before signing in, so the second press runs from the list.
    parent->dismissViewController(false);

    signIn();
    ASSERT_TRUE(cell->swipeTo(platform::ui::SwipeCellState::Right));
    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    // The test waits for the "addSeeLater" post, which shows the add request has completed.
    settle([&] { return platform::NotificationCenter::defaultCenter().countPosted("addSeeLater") == 1; });
    auto sent = requests("addWatchLaterVideo");
    ASSERT_EQ(sent.size(), 1u);
    // Row 1 of a list that starts at 100 holds video "101".
    EXPECT_EQ(sent[0].param("video_id"), "101");
    EXPECT_TRUE(toastSaid(Tools::kSeeLaterAddedText));
    EXPECT_EQ(platform::ui::Toast::latest()->hostView(), parent->view());
}

}  // namespace
}  // namespace personaltest
