// The bonus page: loads at start for anyone, pages by the id of the last
// video held (dropping a page whose cursor a pull replaced), ends loading
// more on a failed or empty page, and opens the video page without a match id.
#include <gtest/gtest.h>

#include "core/util/LoadingDataView.hpp"
#include "screens/personal/PersonalCells.hpp"
#include "screens/personal/WelfareViewController.hpp"
#include "tests/screens/personal/PersonalFixture.hpp"
#include "tests/support/HeldReplies.hpp"

using platform::ui::IndexPath;
using platform::ui::TableView;

namespace personaltest {
namespace {

class WelfareListTest : public PersonalTest {
protected:
    // The type is set before hosting; the first test expects the refresh control to be spinning as
    // soon as this returns.
    std::shared_ptr<WelfareViewController> makeList() {
        auto list = Tools::mainStoryboard().instantiate<WelfareViewController>(
            WelfareViewController::kStoryboardIdentifier);
        list->setType(ScreenTypeLatest);
        nav = host(list);
        return list;
    }
    // The welfare ids of the held rows in order, compared against idRange to show gaps or
    // duplicates.
    static std::vector<std::string> ids(const std::shared_ptr<WelfareViewController>& list) {
        std::vector<std::string> out;
        for (auto& r : list->responseData()) out.push_back(r->welfare_id());
        return out;
    }
    // True only when the footer is a LoadingDataView; no footer or any other view counts as none.
    static bool hasFooter(const std::shared_ptr<WelfareViewController>& list) {
        return std::dynamic_pointer_cast<LoadingDataView>(list->tableView()->tableFooterView()) != nullptr;
    }
    // Keeps the hosted stack so the tap test can find the pushed video page.
    std::shared_ptr<platform::ui::NavigationController> nav;
};

TEST_F(WelfareListTest, LoadsWithoutASignInAndPagesByTheIdOfTheLastVideoReceived) {
    // Answers by cursor: no video_id is the first page, 37 gets three more, and any other cursor
    // an empty page. videos(28, 10) yields ids 28 to 37, hence last id 37.
    answer([](const RecordedRequest& r) {
        if (r.param("video_id").empty()) return reply(videos(28, 10));  // last id 37
        if (r.param("video_id") == "37") return reply(videos(38, 3));
        return reply(json::array());
    });
    auto list = makeList();
    EXPECT_TRUE(list->refreshControl()->isRefreshing());
    reloaded(list);
    // Only the first request carries page=1; paging requests send just the cursor.
    EXPECT_EQ(requests("fuliVideo")[0].param("page"), "1");
    EXPECT_EQ(list->lastId(), "37");
    EXPECT_EQ(list->tableView()->separatorStyle, TableView::SeparatorSingleLine);
    // The footer is checked only after half a second of run loop.
    platform::RunLoop::main().advance(0.5);
    EXPECT_TRUE(hasFooter(list));

    scrollToEnd(list);
    auto sent = requests("fuliVideo");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].param("video_id"), "37");
    EXPECT_EQ(sent[1].params.count("page"), 0u);
    EXPECT_EQ(list->tableView()->numberOfRows(0), 13);
    // The new rows are inserted after the held ones: the first at row 10, directly after rows 0 to
    // 9.
    EXPECT_EQ(list->tableView()->lastUpdate().insertedRows.front(), (IndexPath{0, 10}));
    // Ids 38 to 40 make 40 the new cursor.
    EXPECT_EQ(list->lastId(), "40");

    scrollToEnd(list);
    EXPECT_EQ(requests("fuliVideo").back().param("video_id"), "40");
    // The empty third page ends paging and removes the footer.
    EXPECT_FALSE(list->canLoadMore());
    EXPECT_FALSE(list->tableView()->tableFooterView());
}

TEST_F(WelfareListTest, AnEmptyFirstReloadShowsNothingAndAFailedPageEndsLoadingMoreUntilAPullSucceeds) {
    answer([](const RecordedRequest&) { return reply(json::array()); });
    auto list = makeList();
    reloaded(list);
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfRows(0), 0);
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorNone);
    platform::RunLoop::main().advance(1);
    EXPECT_FALSE(table->tableFooterView());
    // Dragging an empty table sends no paging request; the count stays at one.
    table->dragTo({0, 10});
    idle();
    EXPECT_EQ(requests("fuliVideo").size(), 1u);

    answer([](const RecordedRequest& r) {
        if (r.param("page") == "1") return reply(videos(28, 10));
        // Only the pull's page=1 succeeds; every paging request gets a 500 with an error body.
        return reply("服务器错误", "500");
    });
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    platform::RunLoop::main().advance(0.5);
    scrollToEnd(list);
    // A failed page ends loading more just as an empty one does, and keeps the ten rows.
    EXPECT_FALSE(list->canLoadMore());
    EXPECT_FALSE(table->tableFooterView());
    EXPECT_EQ(table->numberOfRows(0), 10);

    // Pulled from the top, as a person does: a scroll at the end would load
    // more, and the failing page would take the footer away again.
    table->dragTo({0, 0});
    ASSERT_TRUE(list->refreshControl()->pull());
    reloaded(list);
    EXPECT_TRUE(list->canLoadMore());
    // settle polls until the footer is back; on failure the message reports how many requests were
    // sent.
    EXPECT_TRUE(settle([&] { return hasFooter(list); })) << "the footer comes back; asked " << requests("fuliVideo").size();
}

// A load-more started during a pull asks after the last row held; when the
// pull's page has replaced those rows by the time it answers, its page
// would leave a gap and is dropped. The next one asks after the new rows.
TEST_F(WelfareListTest, APageAskedWithACursorThePullReplacedIsDropped) {
    // The gate holds the cursor-47 reply inside the stub until letGo, keeping that load-more in
    // flight across the pull.
    testsupport::HeldReplies replies;
    auto held = replies.gate();
    answer([held](const RecordedRequest& r) {
        if (r.param("page") == "1") return reply(videos(28, 10));
        if (r.param("video_id") == "37") return reply(videos(38, 10));
        if (r.param("video_id") == "47") {
            held.wait();
            return reply(videos(48, 3));
        }
        return reply(json::array());
    });
    auto list = makeList();
    reloaded(list);
    scrollToEnd(list);
    // Two pages held: ids 28 to 47, cursor 47.
    ASSERT_EQ(list->responseData().size(), 20u);

    ASSERT_TRUE(list->refreshControl()->pull());
    auto table = list->tableView();
    // Dragging to the bottom while the pull is in flight starts a load-more that asks after 47.
    table->dragTo({0, table->contentSize.height - table->frame().height});
    ASSERT_TRUE(list->isLoadMore());
    reloaded(list);
    // The pull's page has replaced the rows with 28 to 37, so the cursor is 37 while the held
    // request still asks after 47.
    EXPECT_EQ(list->lastId(), "37");
    replies.letGo();
    settle([&] { return !list->isLoadMore(); });
    idle();
    // Appending 48 to 50 after 37 would skip 38 to 47, so that page is dropped.
    EXPECT_EQ(ids(list), idRange(28, 10)) << "videos 38-47 would be missing";
    // Dropping the page does not end paging.
    EXPECT_TRUE(list->canLoadMore());

    table->dragTo({0, 0});
    scrollToEnd(list);
    // The next load-more uses the new cursor 37 and fills in 38 to 47.
    EXPECT_EQ(requests("fuliVideo").back().param("video_id"), "37");
    EXPECT_EQ(ids(list), idRange(28, 20));
}

TEST_F(WelfareListTest, RowsShowTheVideoWithoutSwipeButtonsAndATapOpensItWithoutAMatchId) {
    answer([](const RecordedRequest&) {
        // Rows 30 to 32, edited to cover a long duration, a zero duration and a missing view
        // count.
        json list = videos(30, 3);
        list[0]["duration"] = "3599";
        list[1]["duration"] = "0";
        list[2].erase("view_count");
        return reply(list);
    });
    auto list = makeList();
    reloaded(list);
    auto table = list->tableView();
    auto first = std::dynamic_pointer_cast<WelfareCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    // 3599 seconds shows as 59:59 followed by three spaces.
    EXPECT_EQ(first->durationLabel()->text, "59:59   ");
    EXPECT_EQ(first->infoLabel()->text, "播放：130  分享：230");
    EXPECT_TRUE(first->rightUtilityButtons().empty());
    // A zero duration hides the label rather than showing 00:00.
    EXPECT_TRUE(std::dynamic_pointer_cast<WelfareCell>(table->cellForRow({0, 1}))->durationLabel()->hidden);
    // A missing view_count leaves its number blank while the share count still shows.
    EXPECT_EQ(std::dynamic_pointer_cast<WelfareCell>(table->cellForRow({0, 2}))->infoLabel()->text, "播放：  分享：232");

    ASSERT_TRUE(table->tapRow({0, 2}));
    // Advancing one transition lets the push finish so the video page is on top.
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto page = topVideoPage(nav);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "32");
    EXPECT_EQ(page->match_id, "");
    EXPECT_EQ(page->type, ScreenTypeVideoPage);
    EXPECT_EQ(page->video_url, "http://127.0.0.1/pages/video/32.html");
    EXPECT_EQ(page->text, "title 32");
    EXPECT_EQ(page->tags, "tag32");
    EXPECT_EQ(page->preview_url, "http://127.0.0.1/img/32.jpg");
}

}  // namespace
}  // namespace personaltest
