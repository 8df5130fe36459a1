// The ranking and latest lists: reload and load-more parameters, the
// footer timings, the flags after failures, a pull during a load-more,
// badges, durations, and opening the video page.
#include <gtest/gtest.h>

#include "core/util/LoadingDataView.hpp"
#include "screens/home/DurationText.hpp"
#include "screens/home/HotLastViewController.hpp"
#include "screens/home/RankLastCell.hpp"
#include "tests/screens/home/HomeFixture.hpp"

using platform::ui::TableView;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

namespace hometest {
namespace {

// Builds one ranking or latest list in a navigation stack and gives access to its load-more
// footer.
class RankLastListTest : public HomeTest {
protected:
    // The type has to be set before hosting, because hosting loads the view and the first reload
    // is sent with whatever type the list has then.
    std::shared_ptr<HotLastViewController> makeList(ScreenType type) {
        auto list = Tools::mainStoryboard().instantiate<HotLastViewController>(HotLastViewController::kStoryboardIdentifier);
        list->setType(type);
        nav = host(list);  // loads the view: the first reload starts
        return list;
    }
    // Returns null both when the table has no footer and when its footer is some other view.
    static std::shared_ptr<LoadingDataView> footer(const std::shared_ptr<HotLastViewController>& list) {
        return std::dynamic_pointer_cast<LoadingDataView>(list->tableView()->tableFooterView());
    }
    // Kept so tests can find the video page a row tap pushes.
    std::shared_ptr<platform::ui::NavigationController> nav;
};

// An empty first page shows no rows and no separators, and no footer appears even after a second,
// so dragging sends no load-more; the first successful pull brings both back.
TEST_F(RankLastListTest, AnEmptyFirstReloadShowsNothingAndLoadsNoMoreUntilAPullSucceeds) {
    answer([](const RecordedRequest&) { return reply(json::array()); });
    auto list = makeList(ScreenTypeRanking);
    // The refresh control is already spinning right after hosting because loading the view starts
    // the first reload.
    EXPECT_TRUE(list->refreshControl()->isRefreshing());
    reloaded(list);
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfRows(0), 0);
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorNone);
    platform::RunLoop::main().advance(1);
    EXPECT_FALSE(table->tableFooterView());
    table->dragTo({0, 0});
    table->dragTo({0, 10});
    platform::RunLoop::main().advance(1);
    // Only the initial reload reached the server; neither drag asked for more.
    EXPECT_EQ(requests("hot").size(), 1u);

    answer([](const RecordedRequest&) { return reply(videos(100, 10)); });
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    EXPECT_EQ(table->numberOfRows(0), 10);
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorSingleLine);
    // The footer is not added with the rows but half a second later, when it is 40 high.
    EXPECT_FALSE(table->tableFooterView());
    platform::RunLoop::main().advance(0.5);
    ASSERT_TRUE(footer(list));
    EXPECT_EQ(footer(list)->frame().height, 40);
    // A pull reload always asks for page 1.
    EXPECT_EQ(requests("hot").back().param("page"), "1");
}

// videos(803, 10) gives ids 803 to 812 and videos(813, 5) ids 813 to 817, so the cursor moves 812
// to 817 and a third request with 817 gets the empty page.
TEST_F(RankLastListTest, TheLatestListPagesByTheIdOfItsLastVideoWithoutAPage) {
    answer([](const RecordedRequest& r) {
        if (r.param("video_id").empty()) return reply(videos(803, 10));  // last id 812
        if (r.param("video_id") == "812") return reply(videos(813, 5));
        return reply(json::array());
    });
    auto list = makeList(ScreenTypeLatest);
    reloaded(list);
    EXPECT_EQ(list->lastId(), "812");
    platform::RunLoop::main().advance(0.5);
    scrollToEnd(list);

    auto sent = requests("latest");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].param("page"), "1");
    EXPECT_EQ(sent[1].param("video_id"), "812");
    // The latest list's load-more carries only the last id, never a page number.
    EXPECT_EQ(sent[1].params.count("page"), 0u);
    EXPECT_EQ(list->tableView()->numberOfRows(0), 15);
    // One batch: the five new rows at the end, nothing reloaded.
    const auto& batch = list->tableView()->lastUpdate();
    ASSERT_EQ(batch.insertedRows.size(), 5u);
    EXPECT_EQ(batch.insertedRows.front(), (platform::ui::IndexPath{0, 10}));
    EXPECT_EQ(list->lastId(), "817");
    platform::RunLoop::main().advance(0.2);
    ASSERT_TRUE(footer(list));
    // After the page lands the footer remains but its indicator has stopped.
    EXPECT_FALSE(footer(list)->indicatorView()->isAnimating());

    scrollToEnd(list);
    sent = requests("latest");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].param("video_id"), "817");
    // That page was empty: the end of the list.
    EXPECT_FALSE(list->canLoadMore());
    EXPECT_FALSE(list->tableView()->tableFooterView());
}

// A page-2 reply whose body status is 500 turns loading more off and removes the footer, keeping
// the ten rows; only a successful pull turns it back on, and the next load-more then asks for page
// 2 again.
TEST_F(RankLastListTest, AFailedSecondPageEndsLoadingMoreUntilAReloadStartsAgainAtPageOne) {
    bool failPages = true;
    answer([&failPages](const RecordedRequest& r) {
        if (r.param("page") == "1") return reply(videos(100, 10));
        if (failPages) return reply("服务器错误", "500");
        return reply(videos(110, 10));
    });
    auto list = makeList(ScreenTypeRanking);
    reloaded(list);
    platform::RunLoop::main().advance(0.5);
    scrollToEnd(list);
    EXPECT_EQ(requests("hot").back().param("page"), "2");
    EXPECT_FALSE(list->canLoadMore());
    EXPECT_FALSE(list->tableView()->tableFooterView());
    EXPECT_EQ(list->tableView()->numberOfRows(0), 10);
    scrollToEnd(list);
    // The second scroll to the end sends nothing, so the count stays at the first reload plus the
    // failed page.
    EXPECT_EQ(requests("hot").size(), 2u);  // nothing more is asked

    answer([](const RecordedRequest& r) {
        return r.param("page") == "1" ? reply(videos(100, 10)) : reply(videos(110, 10));
    });
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    EXPECT_EQ(requests("hot").back().param("page"), "1");
    scrollToEnd(list);
    EXPECT_EQ(requests("hot").back().param("page"), "2");
    EXPECT_EQ(list->tableView()->numberOfRows(0), 20);
}

// A pull answered with HTTP 503 leaves the old rows in place and isRefresh stuck true, and while
// it is true a scroll to the end sends no load-more.
TEST_F(RankLastListTest, AFailedPullKeepsTheRowsAndHoldsLoadingMoreBack) {
    answer([](const RecordedRequest&) { return reply(videos(100, 10)); });
    auto list = makeList(ScreenTypeRanking);
    reloaded(list);
    answer([](const RecordedRequest&) { return ScriptedResponse::text("down", "text/plain", 503); });
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    EXPECT_EQ(list->tableView()->numberOfRows(0), 10);
    EXPECT_TRUE(list->isRefresh());
    scrollToEnd(list);
    EXPECT_EQ(requests("hot").size(), 2u);
}

// Page 2 is held back 0.6 seconds so a pull can land while it is in flight; its late reply must be
// dropped, leaving only the new reload's ids 500 to 509.
TEST_F(RankLastListTest, ALoadMoreAnsweringAfterAPullIsDroppedSoNoPageIsAppendedToTheNewList) {
    // Counts page-1 requests so the first reload gets ids 100 to 109 and the second 500 to 509.
    std::atomic<int> reloads{0};
    answer([&reloads](const RecordedRequest& r) {
        if (r.param("page") == "1") {
            // The second reload brings other videos than the first.
            return reply(videos(++reloads == 1 ? 100 : 500, 10));
        }
        ScriptedResponse slow = reply(videos(110, 10));
        slow.delaySeconds = 0.6;
        return slow;
    });
    auto list = makeList(ScreenTypeRanking);
    reloaded(list);
    auto table = list->tableView();
    // Dragging directly instead of through scrollToEnd starts the load-more without waiting for it
    // to finish.
    table->dragTo({0, table->contentSize.height - table->frame().height});
    ASSERT_TRUE(list->isLoadMore());
    ASSERT_TRUE(list->refreshControl()->pull());  // while page 2 is under way
    reloaded(list);
    // Waits until the delayed page-2 reply has arrived and been handled, so the checks below see
    // the state after it.
    settle([&] { return !list->isLoadMore(); });

    EXPECT_EQ(table->numberOfRows(0), 10);
    EXPECT_EQ(list->responseData().front()->rank_id(), "500");
    EXPECT_EQ(list->responseData().back()->rank_id(), "509");
    // The dropped reply must not leave loading more switched off; the new list can still page, and
    // its row 10 is id 110 from the fresh page 2.
    EXPECT_TRUE(list->canLoadMore());
    // Loading more starts again from page 2 of the new list.
    scrollToEnd(list);
    EXPECT_EQ(requests("hot").back().param("page"), "2");
    EXPECT_EQ(table->numberOfRows(0), 20);
    EXPECT_EQ(list->responseData()[10]->rank_id(), "110");
}

// Rows 0 to 2 of the ranking carry one of three badge titles in order, in a round badge (corner
// radius half its width); from row 3 on the badge is hidden.
TEST_F(RankLastListTest, TheFirstThreeRankingRowsCarryBadgesAndAReusedRowLosesIt) {
    answer([](const RecordedRequest&) { return reply(videos(100, 10)); });
    auto list = makeList(ScreenTypeRanking);
    reloaded(list);
    auto table = list->tableView();
    const char* badges[] = {"最火", "很火", "火了"};
    for (long row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<RankLastCell>(table->cellForRow({0, row}));
        ASSERT_TRUE(cell);
        auto badge = cell->hotBtn();
        EXPECT_FALSE(badge->hidden);
        EXPECT_EQ(badge->titleForState(platform::ui::Normal), badges[row]);
        EXPECT_EQ(badge->backgroundColor, platform::ui::Color::rgb255(239, 13, 0, 0.6f));
        EXPECT_EQ(badge->cornerRadius, badge->frame().width / 2);
    }
    auto row3 = std::dynamic_pointer_cast<RankLastCell>(table->cellForRow({0, 3}));
    EXPECT_TRUE(row3->hotBtn()->hidden);
    EXPECT_EQ(row3->infoLabel()->text, "播放：1103  分享：2103");
    EXPECT_FALSE(row3->league());

    // Scrolled by a screen: the badged rows come back as rows 7 and beyond.
    table->dragTo({0, 240});
    int reused = 0;
    for (auto& ip : table->indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<RankLastCell>(table->cellForRow(ip));
        if (ip.row >= 3) {
            EXPECT_TRUE(cell->hotBtn()->hidden) << ip.row;
        }
        // Counting cells dequeued more than once proves reuse actually happened, otherwise the
        // hidden check above would prove nothing.
        if (cell->timesDequeued() > 1) ++reused;
    }
    EXPECT_GT(reused, 0);
}

// The latest list hides the badge on every row, including the first three.
TEST_F(RankLastListTest, NoRowOfTheLatestListShowsABadge) {
    answer([](const RecordedRequest&) { return reply(videos(100, 4)); });
    auto list = makeList(ScreenTypeLatest);
    reloaded(list);
    for (long row = 0; row < 4; ++row)
        EXPECT_TRUE(std::dynamic_pointer_cast<RankLastCell>(list->tableView()->cellForRow({0, row}))->hotBtn()->hidden);
}

// Seconds become mm:ss below an hour and hh:mm:ss from an hour on, each followed by three spaces:
// 3599 gives 59:59, 3600 gives 01:00:00 and 3725 (1 h, 2 min, 5 s) gives 01:02:05; zero, negative,
// empty or non-numeric input gives no text.
TEST_F(RankLastListTest, DurationsShowMinutesOrHoursWithThreeBlanksAndNothingAtOrBelowZero) {
    struct Case {
        const char* seconds;
        const char* shown;  // nullptr: the label is hidden
    } cases[] = {{"59", "00:59   "},      {"3599", "59:59   "}, {"3600", "01:00:00   "}, {"3725", "01:02:05   "},
                 {"0", nullptr},          {"-30", nullptr},     {"", nullptr},           {"abc", nullptr}};
    for (const auto& c : cases) {
        auto text = durationText(c.seconds);
        if (c.shown) {
            EXPECT_EQ(text.value_or("<hidden>"), c.shown) << c.seconds;
        } else {
            EXPECT_FALSE(text) << c.seconds;
        }
    }
    // Through a row that showed a length before.
    auto cell = RankLastCell::create();
    RankLastModel model;
    model.setDuration("3600");
    cell->updateCellWithModel(model);
    EXPECT_FALSE(cell->durationLabel()->hidden);
    EXPECT_EQ(cell->durationLabel()->text, "01:00:00   ");
    model.setDuration("0");
    cell->updateCellWithModel(model);
    EXPECT_TRUE(cell->durationLabel()->hidden);
    // Missing counts show empty.
    EXPECT_EQ(cell->infoLabel()->text, "播放：  分享：");
}

// Row 1 of videos(100, 3) is video 101; the page gets its id, preview, URL, title and tags, an
// empty match id and zero match status and play type.
TEST_F(RankLastListTest, ARowTapOpensTheVideoPageThroughTheFactoryWithTheRowsParameters) {
    answer([](const RecordedRequest&) { return reply(videos(100, 3)); });
    auto list = makeList(ScreenTypeRanking);
    reloaded(list);
    ASSERT_TRUE(list->tableView()->tapRow({0, 1}));
    // The push is animated, so the run loop is advanced by one transition before the top of the
    // stack is read.
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto page = topVideoPage(nav);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "101");
    EXPECT_EQ(page->match_id, "");
    EXPECT_EQ(page->preview_url, "http://127.0.0.1/img/101.jpg");
    EXPECT_EQ(page->type, ScreenTypeVideoPage);
    EXPECT_EQ(page->video_url, "http://127.0.0.1/pages/video/101.html");
    EXPECT_EQ(page->text, "title 101");
    EXPECT_EQ(page->tags, "tag101");
    EXPECT_EQ(page->match_status, 0);
    EXPECT_EQ(page->playType, 0);
    EXPECT_TRUE(page->viewController()->hidesBottomBarWhenPushed);
    // The tap clears the row selection.
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

// A 320-wide row draws a fill and two 1-point lines inset 5 on each side (5 + 310 + 5 = 320), one
// at y -1 above the row and one at y 80 below it; highlighting lowers the badge's red from 0.6 to
// 0.4 alpha.
TEST_F(RankLastListTest, TheRowDrawsAnInsetSeparatorAndTurnsItsBadgeLighterWhenTouched) {
    auto cell = RankLastCell::create();
    cell->setFrame({0, 0, 320, 80});
    const auto& drawn = cell->display();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, platform::ui::DrawCommand::Kind::Fill);
    EXPECT_EQ(drawn[1].rect, (platform::ui::Rect{5, -1, 310, 1}));
    EXPECT_EQ(drawn[2].rect, (platform::ui::Rect{5, 80, 310, 1}));
    EXPECT_EQ(drawn[2].color, platform::ui::Color::rgb255(0xe2, 0xe2, 0xe2));
    cell->setHighlighted(true, false);
    EXPECT_EQ(cell->hotBtn()->backgroundColor, platform::ui::Color::rgb255(239, 13, 0, 0.4f));
    EXPECT_EQ(cell->durationLabel()->backgroundColor, (platform::ui::Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace hometest
