// The watch-later page: shown only to a signed-in user, reloaded on the
// sign-in notification and on "addSeeLater", paged by number without
// repeating entries, rows that open the video page, and removal through the
// swipe button, also of a row whose cell was reused meanwhile.
#include <gtest/gtest.h>

#include "core/util/LoadingDataView.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/ui/Animation.hpp"
#include "screens/personal/PersonalCells.hpp"
#include "screens/personal/SeeLaterViewController.hpp"
#include "tests/screens/personal/PersonalFixture.hpp"
#include "tests/support/HeldReplies.hpp"

using platform::ui::IndexPath;
using platform::ui::TableView;

namespace personaltest {
namespace {

class SeeLaterListTest : public PersonalTest {
protected:
    // Instantiates the page from the storyboard and sets its type before it is hosted; nav keeps
    // the navigation controller that host returns, where the pushed video page is looked for
    // later.
    std::shared_ptr<SeeLaterViewController> makeList() {
        auto list = Tools::mainStoryboard().instantiate<SeeLaterViewController>(
            SeeLaterViewController::kStoryboardIdentifier);
        list->setType(ScreenTypeRanking);
        nav = host(list);
        return list;
    }
    // Waits until n watch-later requests were answered and the reload ended.
    void loaded(const std::shared_ptr<SeeLaterViewController>& list, std::size_t n) {
        // ">=" lets later requests pass the count; isRefresh going false marks the end of the
        // reload that the last reply started.
        settle([&] { return requests("watchLaterVideo").size() >= n && !list->isRefresh(); });
    }
    std::shared_ptr<SeeLaterCell> row(const std::shared_ptr<SeeLaterViewController>& list, long r) {
        // Null when the table has no SeeLaterCell for that row.
        return std::dynamic_pointer_cast<SeeLaterCell>(list->tableView()->cellForRow({0, r}));
    }
    std::shared_ptr<platform::ui::NavigationController> nav;
};

TEST_F(SeeLaterListTest, SignedOutTheListIsHiddenAndAskedForOnlyOnceAUserSignsIn) {
    // The server would answer with three entries, but while signed out nothing may be asked for.
    answer([](const RecordedRequest&) { return reply(entries(40, 3)); });
    auto list = makeList();
    // idle gives real replies time to come in; even then no request was made.
    idle();
    EXPECT_TRUE(list->tableView()->hidden);
    EXPECT_FALSE(list->loginBtn()->hidden);
    EXPECT_FALSE(list->refreshControl()->isRefreshing());
    EXPECT_TRUE(requests("watchLaterVideo").empty());

    // The sign-in entry presents the sign-in screen over the tab.
    ASSERT_TRUE(list->loginBtn()->tap());
    EXPECT_TRUE(loginPresented());

    signIn();
    // The table shows and the sign-in entry hides at once on the notification, before any reply
    // has come in.
    EXPECT_FALSE(list->tableView()->hidden);
    EXPECT_TRUE(list->loginBtn()->hidden);
    loaded(list, 1);
    // The first load after sign-in asks for page 1.
    EXPECT_EQ(requests("watchLaterVideo")[0].param("page"), "1");
    EXPECT_EQ(list->tableView()->numberOfRows(0), 3);

    // Signed out again: hidden, the user's rows gone, nothing asked.
    signOutLocally();
    EXPECT_TRUE(list->tableView()->hidden);
    EXPECT_TRUE(list->responseData().empty());
    EXPECT_EQ(list->tableView()->numberOfRows(0), 0);
    idle();
    EXPECT_EQ(requests("watchLaterVideo").size(), 1u);
}

// One user's entries are never shown to the next: a sign-out, or another
// user's sign-in, drops them, an empty list for the new user shows empty,
// and a reply the previous user asked for is not used once another signed in.
TEST_F(SeeLaterListTest, ASecondUserNeverSeesTheFirstUsersEntries) {
    // Waits until no request is in flight and the reload is over, as the number of requests is not
    // counted here.
    const auto settled = [this](const std::shared_ptr<SeeLaterViewController>& list) {
        settle([&] { return platform::NetworkActivityIndicator::shared().activityCount() == 0 && !list->isRefresh(); });
    };
    answer([](const RecordedRequest&) { return reply(entries(40, 3)); });
    signIn();
    auto list = makeList();
    settled(list);
    ASSERT_EQ(list->tableView()->numberOfRows(0), 3);

    // B straight after A, no sign-out between; B's list is empty.
    answer([](const RecordedRequest&) { return reply(json::array()); });
    signInAs("800002");
    settled(list);
    EXPECT_FALSE(list->tableView()->hidden);
    EXPECT_TRUE(list->responseData().empty());
    EXPECT_EQ(list->tableView()->numberOfRows(0), 0);

    // A's reload is held at the server while A signs out and B signs in.
    testsupport::HeldReplies replies;
    auto held = replies.gate();
    // The handler waits on the gate before answering, so A's reply stays unsent until letGo; the
    // gate is captured by value.
    answer([held](const RecordedRequest&) {
        held.wait();
        return reply(entries(40, 3));
    });
    signIn();
    // Three requests: A's first sign-in, B's, and A's second, which is now held.
    ASSERT_TRUE(settle([&] { return requests("watchLaterVideo").size() == 3; }));
    // Later requests get B's empty list; the held request still returns A's three entries when let
    // go.
    answer([](const RecordedRequest&) { return reply(json::array()); });
    signOutLocally();
    signInAs("800002");
    replies.letGo();
    settled(list);
    // The fourth request is B's; A's three entries then arrive late and must not be shown.
    EXPECT_EQ(requests("watchLaterVideo").size(), 4u);
    EXPECT_TRUE(list->responseData().empty());
    EXPECT_EQ(list->tableView()->numberOfRows(0), 0);
}

TEST_F(SeeLaterListTest, RowsThatDoNotFillThePageGetNoFooterAndOnesThatDoLoadMoreWithoutRepeats) {
    signIn();
    answer([](const RecordedRequest&) { return reply(entries(40, 3)); });
    auto list = makeList();
    loaded(list, 1);
    platform::RunLoop::main().advance(1);
    auto table = list->tableView();
    // Three entries do not fill the page, so there is nothing more to load and no loading footer.
    EXPECT_FALSE(list->canLoadMore());
    EXPECT_FALSE(std::dynamic_pointer_cast<LoadingDataView>(table->tableFooterView()));
    ASSERT_TRUE(table->tableFooterView());  // the empty clear one
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorSingleLine);
    // The list always goes back to the top, in 0.2 s.
    EXPECT_EQ(platform::ui::Animation::history().back().duration, 0.2);

    // Ten rows of 80 pt fill 568 - 133: the footer comes 0.5 s later.
    answer([](const RecordedRequest& r) {
        // Page 1 holds entries 40 to 49.
        if (r.param("page") == "1") return reply(entries(40, 10));
        if (r.param("page") == "2") {
            // Page 2 brings 48 to 51 and 52 twice; 48 and 49 are dropped and both 52s stay, so 10
            // + 4 = 14 rows follow.
            json page = entries(48, 4);  // 48 and 49 are shown already
            page.push_back(entry(52));
            page.push_back(entry(52));  // a page is not compared with itself
            return reply(page);
        }
        // Entries 40 and 41 are both shown already, so page 3 adds nothing and loading more ends.
        return reply(entries(40, 2));  // nothing new: the end
    });
    ASSERT_TRUE(list->refreshControl()->pull());
    loaded(list, 2);
    // A full page allows loading more, but the loading footer is not put in right after the
    // reload.
    EXPECT_TRUE(list->canLoadMore());
    EXPECT_FALSE(table->tableFooterView() && std::dynamic_pointer_cast<LoadingDataView>(table->tableFooterView()));
    platform::RunLoop::main().advance(0.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<LoadingDataView>(table->tableFooterView()));

    // Scrolling to the end of the list asks for the next page.
    scrollToEnd(list);
    EXPECT_EQ(requests("watchLaterVideo").back().param("page"), "2");
    ASSERT_EQ(list->responseData().size(), 14u);
    EXPECT_EQ(list->responseData()[10]->seelater_id().int64Value(), 50);
    EXPECT_EQ(list->responseData()[13]->seelater_id().int64Value(), 52);
    // The new rows are inserted from row 10, after the existing ten, rather than the whole table
    // being reloaded.
    EXPECT_EQ(table->lastUpdate().insertedRows.front(), (IndexPath{0, 10}));

    scrollToEnd(list);
    EXPECT_EQ(requests("watchLaterVideo").back().param("page"), "3");
    EXPECT_FALSE(list->canLoadMore());
    // At the end the footer is gone altogether, not replaced by the clear one a short list gets.
    EXPECT_FALSE(table->tableFooterView());
    EXPECT_EQ(list->responseData().size(), 14u);
}

TEST_F(SeeLaterListTest, AFailedOrEmptyReloadKeepsTheRowsAndDoesNotHoldLoadingMoreBack) {
    signIn();
    answer([](const RecordedRequest&) { return reply(entries(40, 10)); });
    auto list = makeList();
    loaded(list, 1);
    // A status of 500 and a status of 200 with an empty list are each tried: both keep the ten
    // rows, end the reload and still allow loading more.
    for (auto failure : {reply("服务器错误", "500"), reply(json::array())}) {
        answer([failure](const RecordedRequest&) { return failure; });
        ASSERT_TRUE(list->refreshControl()->pull());
        settle([&] { return !list->refreshControl()->isRefreshing(); });
        EXPECT_EQ(list->tableView()->numberOfRows(0), 10);
        EXPECT_FALSE(list->isRefresh());
        EXPECT_TRUE(list->canLoadMore());
    }
}

TEST_F(SeeLaterListTest, AVideoAddedElsewhereReloadsTheListWhileItIsNotShown) {
    signIn();
    answer([](const RecordedRequest&) { return reply(entries(40, 2)); });
    auto list = makeList();
    loaded(list, 1);
    // Taken out of the view tree, so the reload below happens without the list being on screen.
    list->view()->removeFromSuperview();
    // Entries 39 to 41: three after the reload instead of two.
    answer([](const RecordedRequest&) { return reply(entries(39, 3)); });
    platform::NotificationCenter::defaultCenter().post(SeeLaterViewController::kAddedNotification);
    loaded(list, 2);
    EXPECT_EQ(list->responseData().size(), 3u);
}

TEST_F(SeeLaterListTest, RowsShowTheEntryAndATapOpensItsVideoPageWithTheIdsAsDecimalText) {
    signIn();
    answer([](const RecordedRequest&) {
        // Entry 42 has match id 7001; entry 43 keeps the default 0.
        json list = json::array({entry(42, 7001), entry(43)});
        // 3600 seconds show as one hour, "01:00:00   "; entry 43 has no duration, so its label is
        // hidden.
        list[0]["duration"] = "3600";
        // Overrides the 7 set by entry, so 31 is the value expected in the info label.
        list[0]["comment_count"] = 31;
        list[1].erase("duration");
        return reply(list);
    });
    auto list = makeList();
    loaded(list, 1);
    auto first = row(list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text, "title 42");
    EXPECT_EQ(first->infoLabel()->text, "播放：142  分享：31");
    EXPECT_EQ(first->durationLabel()->text, "01:00:00   ");
    EXPECT_FALSE(first->durationLabel()->hidden);
    EXPECT_EQ(first->iconImage()->imageURL(), "http://127.0.0.1/img/42.jpg");
    // Until the picture is loaded, the placeholder image shows.
    EXPECT_EQ(first->iconImage()->image, platform::ui::Image::named("btn_scteenbackground"));
    EXPECT_TRUE(row(list, 1)->durationLabel()->hidden);
    ASSERT_EQ(first->rightUtilityButtons().size(), 1u);
    auto del = first->rightUtilityButtons()[0];
    EXPECT_EQ(del->titleForState(platform::ui::Normal), "Delete");
    EXPECT_EQ(del->frame().width, 70);
    EXPECT_EQ(del->backgroundColor, (platform::ui::Color{1.0f, 0.231f, 0.188f, 1.0f}));
    first->setHighlighted(false, false);
    // After the highlight is taken off, the duration label's background must be this colour.
    EXPECT_EQ(first->durationLabel()->backgroundColor, (platform::ui::Color{1, 0, 0, 1}));

    ASSERT_TRUE(list->tableView()->tapRow({0, 0}));
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto page = topVideoPage(nav);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "42");
    // Numeric ids reach the video page as decimal text: 42 and 7001.
    EXPECT_EQ(page->match_id, "7001");
    EXPECT_EQ(page->preview_url, "http://127.0.0.1/img/42.jpg");
    EXPECT_EQ(page->type, ScreenTypeVideoPage);
    EXPECT_EQ(page->video_url, "http://127.0.0.1/pages/video/42.html");
    EXPECT_EQ(page->text, "title 42");
    EXPECT_EQ(page->tags, "tag42");
    // The row is deselected after the tap.
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST_F(SeeLaterListTest, RemovingSendsTheIdAndOnlyTheServersYesRemovesTheRow) {
    signIn();
    std::string delStatus = "201";
    bool dropDel = false;
    // The flags are captured by reference, so the test can change the answer between presses.
    answer([&](const RecordedRequest& r) {
        if (r.param("a") == "delWatchLaterVideo") {
            // A plain 503 text reply, which the list treats as a network failure rather than a
            // refusal.
            if (dropDel) return ScriptedResponse::text("down", "text/plain", 503);
            // A status other than "200" is a refusal: the row stays and a retry message is shown.
            return reply("删除失败", delStatus);
        }
        json list = json::array({entry(41), entry(42), entry(43)});
        return reply(list);
    });
    auto list = makeList();
    loaded(list, 1);
    auto cell = row(list, 1);
    ASSERT_TRUE(cell->swipeTo(platform::ui::SwipeCellState::Right));

    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    settle([&] { return toastSaid("删除失败，请重试"); });
    auto sent = requests("delWatchLaterVideo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].param("video_id"), "42");
    EXPECT_EQ(list->responseData().size(), 3u);
    EXPECT_EQ(platform::ui::Toast::latest()->hideDelay(), 1.5);
    // The toast is hosted in the view of the fixture's parent, not in the list's own view.
    EXPECT_EQ(platform::ui::Toast::latest()->hostView(), parent->view());

    dropDel = true;
    // The same cell's button can be pressed again after a failure.
    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    settle([&] { return toastSaid("请检查网络后重试"); });
    EXPECT_EQ(list->responseData().size(), 3u);

    dropDel = false;
    delStatus = "200";
    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    // Only the "200" reply removes entry 42 from row 1, leaving 41 and 43 in order.
    settle([&] { return list->responseData().size() == 2u; });
    EXPECT_EQ(list->responseData()[0]->seelater_id().int64Value(), 41);
    EXPECT_EQ(list->responseData()[1]->seelater_id().int64Value(), 43);
    EXPECT_EQ(list->tableView()->lastUpdate().deletedRows, (std::vector<IndexPath>{{0, 1}}));
    // Once the row is removed, its utility buttons are hidden again.
    EXPECT_TRUE(cell->isUtilityButtonsHidden());
}

TEST_F(SeeLaterListTest, ARemovalAnsweredAfterTheRowWasReusedRemovesTheEntryItWasAskedFor) {
    signIn();
    std::atomic<bool> slow{false};
    answer([&slow](const RecordedRequest& r) {
        if (r.param("a") == "delWatchLaterVideo") {
            ScriptedResponse yes = reply("删除成功");
            // Only the removal reply is held back, by 0.5 s, giving the test time to scroll.
            if (slow) yes.delaySeconds = 0.5;
            return yes;
        }
        // Fifteen entries, 40 to 54, more than fit, so scrolling reuses cells.
        return reply(entries(40, 15));
    });
    auto list = makeList();
    loaded(list, 1);
    auto table = list->tableView();
    auto cell = row(list, 0);
    ASSERT_EQ(cell->model()->seelater_id().int64Value(), 40);
    slow = true;
    ASSERT_TRUE(cell->swipeTo(platform::ui::SwipeCellState::Right));
    ASSERT_TRUE(cell->pressRightUtilityButton(0));
    // While the server thinks, the list scrolls and the cell shows another entry.
    table->dragTo({0, 600});
    table->reloadIfNeeded();
    bool reused = false;
    // The cell counts as reused only if it is now showing one of the visible rows.
    for (auto& ip : table->indexPathsForVisibleRows())
        if (table->cellForRow(ip) == cell) reused = true;
    ASSERT_TRUE(reused);
    ASSERT_NE(cell->model()->seelater_id().int64Value(), 40);
    const auto shownNow = cell->model()->seelater_id().int64Value();

    // The removal must go by the entry it was asked for, 40, not by what the reused cell now
    // shows: entry 40 goes, and the list drops from 15 to 14.
    settle([&] { return list->responseData().size() == 14u; });
    EXPECT_EQ(requests("delWatchLaterVideo").back().param("video_id"), "40");
    EXPECT_EQ(list->responseData().front()->seelater_id().int64Value(), 41);
    for (auto& e : list->responseData()) EXPECT_NE(e->seelater_id().int64Value(), 40);
    bool stillThere = false;
    for (auto& e : list->responseData()) stillThere |= e->seelater_id().int64Value() == shownNow;
    EXPECT_TRUE(stillThere) << "the entry the reused row shows stays";
    // Row 0, where entry 40 stood, is the one deleted.
    EXPECT_EQ(table->lastUpdate().deletedRows, (std::vector<IndexPath>{{0, 0}}));
}

}  // namespace
}  // namespace personaltest
