// The match list pages against a scripted server: days as sections, the
// finished page's order, loading more by date, the rows' texts and the taps.
#include <gtest/gtest.h>

#include "core/util/ColorExtensions.hpp"
#include "core/util/LoadingDataView.hpp"
#include "screens/matches/MatchReminder.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Toast.hpp"
#include "tests/screens/matches/MatchFixture.hpp"

namespace matchtest {
namespace {

using platform::ui::IndexPath;

// Clamping at 0 keeps a table whose content is shorter than itself from being dragged to a
// negative offset.
void dragToEnd(const std::shared_ptr<platform::ui::TableView>& table) {
    table->dragTo({0, std::max(0.0, table->contentSize.height - table->frame().height)});
}

std::vector<std::string> ids(const MatchModel::Day& day) {
    std::vector<std::string> out;
    for (auto& m : day) out.push_back(m->match_id());
    return out;
}

// The finished page shows each day's matches in reverse of the server order (1, 2, 3 becomes 3, 2,
// 1) and never loads more: no footer appears and a drag to the end sends no second request.
TEST_F(MatchTest, TheFinishedPageShowsEachDayReversedAndNeverLoadsMore) {
    const double t = now() - 86400;
    answerDays(json::array({json::array({match("1", 0, t), match("2", 0, t + 60), match("3", 0, t + 120)}),
                            json::array({match("4", 0, t - 86400), match("5", 0, t - 86000)})}));
    auto p = page(ScreenTypeMatchOver);
    ASSERT_TRUE(loaded(p));
    // The type is sent to the server as "over" for this page.
    EXPECT_EQ(p->getType(), "over");
    ASSERT_EQ(p->tableView()->numberOfSections(), 2);
    EXPECT_EQ(ids(p->responseData()[0]), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(ids(p->responseData()[1]), (std::vector<std::string>{"5", "4"}));
    EXPECT_EQ(cell(p, {0, 0})->homeName()->text, "home3");

    platform::RunLoop::main().advance(1);
    EXPECT_FALSE(p->tableView()->tableFooterView());
    auto table = p->tableView();
    dragToEnd(table);
    // A condition that is true at once just lets the run loop take one pass so any load-more the
    // drag started could be sent.
    settle([] { return true; });
    platform::RunLoop::main().advance(1);
    EXPECT_EQ(requests("over").size(), 1u);
    EXPECT_FALSE(p->isLoadMore());
}

// The cursor is the date of the last day shown: 2027-01-16 after the first reply, then 2027-01-18
// after the second; an empty third page ends loading more and removes the footer.
TEST_F(MatchTest, LoadingMoreAsksAfterTheLastDaysDateAndAddsItsDaysAsSections) {
    const double t = now() + 3600;
    answer([t](const testsupport::RecordedRequest& r) {
        if (r.param("date").empty())
            return reply(json::array({json::array({match("1", -1, t, "2027-01-15"), match("2", -1, t, "2027-01-15")}),
                                      json::array({match("3", -1, t + 86400, "2027-01-16")})}));
        if (r.param("date") == "2027-01-16")
            return reply(json::array({json::array({match("4", -1, t + 2 * 86400, "2027-01-17")}),
                                      json::array({match("5", -1, t + 3 * 86400, "2027-01-18"),
                                                   match("6", -1, t + 3 * 86400, "2027-01-18")})}));
        return reply(json::array());
    });
    auto p = page(ScreenTypeMatchAll);
    ASSERT_TRUE(loaded(p));
    EXPECT_EQ(p->currentDate(), "2027-01-16");
    platform::RunLoop::main().advance(0.5);
    ASSERT_TRUE(std::dynamic_pointer_cast<LoadingDataView>(p->tableView()->tableFooterView()));

    auto table = p->tableView();
    dragToEnd(table);
    settle([&] { return !p->isLoadMore(); });
    auto asked = requests("all");
    ASSERT_EQ(asked.size(), 2u);
    // The query is matched as a substring so the check also covers the date coming right before
    // the type in the URL.
    EXPECT_NE(asked[1].query.find("&date=2027-01-16&type=all&"), std::string::npos) << asked[1].query;
    EXPECT_EQ(table->numberOfSections(), 4);
    // The two new days are inserted as sections 2 and 3 after the existing two.
    EXPECT_EQ(table->lastUpdate().insertedSections, (std::set<long>{2, 3}));
    EXPECT_EQ(table->numberOfRows(3), 2);
    EXPECT_EQ(p->currentDate(), "2027-01-18");
    EXPECT_TRUE(p->canLoadMore());

    // The next page is empty: the end of the list.
    platform::RunLoop::main().advance(0.2);
    dragToEnd(table);
    settle([&] { return !p->isLoadMore() && !p->canLoadMore(); });
    EXPECT_EQ(requests("all").back().param("date"), "2027-01-18");
    EXPECT_FALSE(table->tableFooterView());
    EXPECT_EQ(table->numberOfSections(), 4);
}

// Empty days are dropped, so four days give two sections; the cursor is taken from the last day
// whose first match has a date, and once no day has one the cursor is empty and loading more ends
// without another request.
TEST_F(MatchTest, EmptyDaysAreDroppedAndWithoutADatedDayTheListEndsWithoutAskingAgain) {
    const double t = now() + 3600;
    json undated = match("2", -1, t);
    undated.erase("date");
    answerDays(json::array({json::array(), json::array({match("1", -1, t)}), json::array(), json::array({undated})}));
    auto p = page(ScreenTypeMatchHot);
    ASSERT_TRUE(loaded(p));
    ASSERT_EQ(p->tableView()->numberOfSections(), 2);
    // The undated day adds a section but cannot move the cursor, which stays on the fixture's
    // default date.
    EXPECT_EQ(p->currentDate(), "2027-01-15");  // the last day with a dated first match

    answerDays(json::array({json::array({undated})}));
    platform::RunLoop::main().advance(0.5);
    auto table = p->tableView();
    dragToEnd(table);
    settle([&] { return !p->isLoadMore(); });
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(p->currentDate(), "");
    // No cursor: nothing is asked and loading more ends.
    platform::RunLoop::main().advance(0.2);
    dragToEnd(table);
    settle([&] { return !p->isLoadMore() && !p->canLoadMore(); });
    // Only the reload and one load-more were sent, and neither carried an empty date.
    EXPECT_EQ(requests("hot").size(), 2u);
    for (auto& r : requests("hot")) EXPECT_EQ(r.query.find("date=&"), std::string::npos);
}

// A reload whose body status is 500 ends the refresh and keeps the old section, and unlike the
// ranking list it does not block a later load-more.
TEST_F(MatchTest, AFailedReloadKeepsTheRowsAndDoesNotHoldLoadingMoreBack) {
    const double t = now() + 3600;
    answerDays(json::array({json::array({match("1", -1, t)})}));
    auto p = page(ScreenTypeMatchAll);
    ASSERT_TRUE(loaded(p));
    answer([](const testsupport::RecordedRequest&) { return reply(json::array(), "500"); });
    p->refreshViewController();
    // isRefresh is set as soon as the reload starts and is cleared once the failed reply has been
    // handled.
    EXPECT_TRUE(p->isRefresh());
    EXPECT_TRUE(settle([&] { return origin.requestsTo("/index.php").size() == 2 && !p->isRefresh(); }));
    EXPECT_EQ(p->tableView()->numberOfSections(), 1);

    answerDays(json::array({json::array({match("2", -1, t + 86400, "2027-01-16")})}));
    p->loadDataBegin();
    settle([&] { return !p->isLoadMore(); });
    EXPECT_EQ(p->tableView()->numberOfSections(), 2);
}

// One row scenario: an edit applied to a base match, then the title, time, channel text and its
// colour, the score and whether the clock shows.
struct RowCase {
    const char* name;
    std::function<void(json&)> edit;
    std::string title;
    std::string time;  // empty: the kick-off's "HH:mm"
    std::string tv;
    std::string tvColor;
    bool scoreShown;
    std::string score;
    bool clockShown;
};

// The base match kicks off at 20:05 local time and has not started; the live list's entries that
// are not objects, lack a string content or have an empty one are skipped, leaving two channel
// lines.
TEST_F(MatchTest, ARowShowsTitleTimeScoreLiveLinesAndHighlightsByTheMatchsState) {
    const double kickoff = localTime(2027, 1, 15, 20, 5, 0);
    auto live = json::array({json{{"content", "CCTV5"}}, json{{"content", ""}}, json{{"id", "x"}},
                             json{{"content", 7}}, json("text"), json{{"content", "PPTV"}}});
    const std::vector<RowCase> cases = {
        {"nba shows the league name", [](json& m) { m["league"] = "nba"; m["league_name"] = "NBA"; }, "NBA", "",
         "比分直播", "8f887b", false, "", true},
        {"cba too", [](json& m) { m["league"] = "cba"; m["league_name"] = "CBA"; }, "CBA", "", "比分直播", "8f887b",
         false, "", true},
        {"other leagues show the round", [](json&) {}, "英超第12轮", "", "比分直播", "8f887b", false, "", true},
        {"a group wins", [](json& m) { m["league"] = "nba"; m["wc_group"] = "A组"; }, "A组", "", "比分直播",
         "8f887b", false, "", true},
        {"an absent group does not", [](json& m) { m.erase("wc_group"); }, "英超第12轮", "", "比分直播", "8f887b",
         false, "", true},
        {"live: time replaced, score and lines; odd entries skipped",
         [&](json& m) { m["match_status"] = 1; m["liveArr"] = live; m["home_scores"] = "1"; m["away_scores"] = "0"; },
         "英超第12轮", "正在直播", "CCTV5\nPPTV", "8f887b", true, "1 : 0", false},
        {"not started with lines shows them under the time", [&](json& m) { m["liveArr"] = live; }, "英超第12轮", "",
         "CCTV5\nPPTV", "8f887b", false, "", true},
        {"live with no usable line", [](json& m) { m["match_status"] = 1; m["liveArr"] = json::array({json(1)}); },
         "英超第12轮", "正在直播", "比分直播", "8f887b", true, "2 : 1", false},
        {"finished with video \"true\"", [](json& m) { m["match_status"] = 0; m["has_video"] = "true"; },
         "英超第12轮", "", "视频集锦", "04acf0", true, "2 : 1", false},
        {"finished with video \"1\"", [](json& m) { m["match_status"] = 0; m["has_video"] = "1"; }, "英超第12轮", "",
         "视频集锦", "04acf0", true, "2 : 1", false},
        {"finished without video \"0\" keeps the default, whatever its lines",
         [&](json& m) { m["match_status"] = 0; m["has_video"] = "0"; m["liveArr"] = live; }, "英超第12轮", "",
         "比分直播", "8f887b", true, "2 : 1", false},
        {"a started match with \"-1\" hides the score",
         [](json& m) { m["match_status"] = 0; m["home_scores"] = "-1"; }, "英超第12轮", "", "比分直播", "8f887b",
         false, "", false},
        {"a not-started match never shows a score", [](json& m) { m["home_scores"] = "3"; }, "英超第12轮", "",
         "比分直播", "8f887b", false, "", true},
    };
    // One cell is reused for every case so each update must reset what the previous case set.
    auto cell = MatchCell::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json j = match("9", -1, kickoff);
        // The scores are set on a not-started match so the cases can show they stay hidden until
        // the match has started.
        j["home_scores"] = "2";  // shown only once the match has started
        j["away_scores"] = "1";
        c.edit(j);
        auto m = MatchModel::fromJSON(j);
        ASSERT_TRUE(m);
        cell->updateCell(*m);  // the same row, reused case after case
        EXPECT_EQ(cell->titleLabel()->text, c.title);
        EXPECT_EQ(cell->timeLabel()->text, c.time.empty() ? "20:05" : c.time);
        // The live text uses a smaller regular font in the score's colour; every other time uses a
        // larger bold font in the default time colour.
        if (c.time == "正在直播") {
            EXPECT_EQ(cell->timeLabel()->textColor, platform::ui::Color::rgb255(0xfb, 0x2b, 0x69));
            EXPECT_EQ(cell->timeLabel()->font, platform::ui::Font::system(14));
        } else {
            EXPECT_EQ(cell->timeLabel()->textColor, platform::ui::Color::rgb255(0x8f, 0x88, 0x7b));
            EXPECT_EQ(cell->timeLabel()->font, platform::ui::Font::boldSystem(17));
        }
        EXPECT_EQ(cell->tvLabel()->text, c.tv);
        EXPECT_EQ(cell->tvLabel()->textColor, *ColorExtensions::colorWithHexString(c.tvColor));
        EXPECT_EQ(cell->tvLabel()->numberOfLines, 3);
        EXPECT_EQ(!cell->scoreLabel()->hidden, c.scoreShown);
        if (c.scoreShown) {
            EXPECT_EQ(cell->scoreLabel()->text, c.score);
            EXPECT_EQ(cell->scoreLabel()->textColor, platform::ui::Color::rgb255(0xfb, 0x2b, 0x69));
            // The channel lines start under the score, inside the row.
            EXPECT_GE(cell->tvLabel()->frame().minY(), cell->scoreLabel()->frame().maxY());
            EXPECT_LE(cell->tvLabel()->frame().maxY(), MatchCell::kRowHeight);
        } else {
            EXPECT_EQ(cell->tvLabel()->frame(), MatchCell::kChannelsFrame);
        }
        EXPECT_EQ(!cell->clockButton()->hidden, c.clockShown);
        EXPECT_EQ(cell->homeLogo()->imageURL(), "http://127.0.0.1/logo/h9.png");
    }
}

// A day's header takes its date and weekday from the first match of the day, so the Tuesday header
// stays Tuesday even though the day also holds a Sunday match.
TEST_F(MatchTest, DayHeadersShowTheFirstKickOffsDateAndWeekday) {
    const double tue = localTime(2027, 3, 2, 19, 30, 0);
    const double sun = localTime(2027, 12, 26, 0, 10, 0);
    answerDays(json::array({json::array({match("1", -1, tue), match("2", -1, sun)}),
                            json::array({match("3", -1, sun)})}));
    auto p = page(ScreenTypeMatchAll);
    ASSERT_TRUE(loaded(p));
    auto table = p->tableView();
    // Headers are 30 high and rows 80.
    EXPECT_EQ(table->rectForHeader(0).height, 30);
    EXPECT_EQ(table->rectForRow({0, 0}).height, 80);
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header && header->subviews().size() == 1);
    auto label = std::dynamic_pointer_cast<platform::ui::Label>(header->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "3月2日 星期二");
    EXPECT_EQ(label->frame(), (platform::ui::Rect{0, 0, 320, 40}));
    EXPECT_EQ(label->textColor, platform::ui::Color::rgb255(0x81, 0x7a, 0x71));
    EXPECT_EQ(label->backgroundColor, platform::ui::Color::rgb255(0xf4, 0xf4, 0xf4));
    EXPECT_EQ(MatchListViewController::headerText(p->responseData()[1]), "12月26日 星期日");

    // What shows of the header ends where the day's first row begins: the
    // taller label is cut at the header's edge rather than covering the row.
    auto headerRect = table->rectForHeader(0);
    // The header label is 40 high inside a 30-high header, so clipping keeps it from drawing over
    // the first row.
    EXPECT_TRUE(header->clipsToBounds);
    EXPECT_LE(headerRect.y + header->frame().height, table->rectForRow({0, 0}).y);
    // The row's clock lies on the screen, inside the side the row keeps clear.
    auto row = cell(p, {0, 0});
    ASSERT_TRUE(row);
    auto clock = row->clockButton()->frame();
    EXPECT_GE(clock.x, 0);
    EXPECT_LE(clock.maxX(), row->bounds().width - MatchCell::kSideInset);
    EXPECT_LE(row->bounds().width, 320);
}

// A clock's tag is section * 1000 + row, so row 7 of day 2 is 2007; a row of 1000 or more, or an
// oversized section, has no tag (-1), and a tag naming no existing day or row finds no match.
TEST_F(MatchTest, ClockTagsNameSectionAndRowAndATagOutsideTheListsIsIgnored) {
    const double t = now() + 7200;
    json days = json::array();
    for (int d = 0; d < 3; ++d) {
        json day = json::array();
        for (int r = 0; r < 9; ++r) day.push_back(match(std::to_string(d * 100 + r), -1, t));
        days.push_back(day);
    }
    answerDays(days);
    auto p = page(ScreenTypeMatchAll);
    ASSERT_TRUE(loaded(p));
    auto c = cell(p, {2, 7});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->clockButton()->tag, 2007);
    EXPECT_EQ(p->matchForTag(2007)->match_id(), "207");

    EXPECT_EQ(MatchListViewController::clockTag(0, 999), 999);
    EXPECT_EQ(MatchListViewController::clockTag(0, 1000), -1);  // would read as section 1, row 0
    EXPECT_EQ(MatchListViewController::clockTag(3000000, 0), -1);
    EXPECT_FALSE(p->matchForTag(-1));
    // 3000 names section 3 and 1009 names row 9, but there are only days 0 to 2 with rows 0 to 8.
    EXPECT_FALSE(p->matchForTag(3000));
    EXPECT_FALSE(p->matchForTag(1009));

    // A button whose tag names no match changes nothing.
    platform::ui::Button stray;
    stray.tag = 1009;
    // With no match for its tag, the stray button stays unselected and nothing is posted or
    // scheduled.
    p->setClockForMatchIndex(stray);
    EXPECT_FALSE(stray.selected());
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted("addLocalNotification"), 0u);
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduled().empty());
}

// A finished match without video only shows a toast for one second and pushes nothing; the other
// three push the detail page with an empty video id and preview, the match id, and a type and
// status that depend on the match's state.
TEST_F(MatchTest, ATapOpensTheMatchOrVideoPageByStatusOrSaysThereIsNoVideo) {
    const double t = now();
    json finishedNoVideo = match("1", 0, t - 9000);
    json finishedVideo = match("2", 0, t - 9000);
    finishedVideo["has_video"] = "1";
    json live = match("3", 1, t - 600);
    json coming = match("4", -1, t + 3600);
    answerDays(json::array({json::array({finishedNoVideo, finishedVideo, live, coming})}));
    auto p = page(ScreenTypeMatchAll);
    ASSERT_TRUE(loaded(p));
    auto table = p->tableView();

    ASSERT_TRUE(table->tapRow({0, 0}));
    ASSERT_TRUE(platform::ui::Toast::latest());
    EXPECT_EQ(platform::ui::Toast::latest()->detailsLabelText, "暂无视频");
    EXPECT_EQ(platform::ui::Toast::latest()->hideDelay(), 1.0);
    // The toast is expected on the hosting parent's view rather than on the list.
    EXPECT_EQ(platform::ui::Toast::latest()->hostView(), parent->view());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    struct Open {
        long row;
        std::string matchId;
        int type;
        int status;
    };
    // Expected: finished with video gives type 8 and status -1, live gives type 9 and status 2,
    // not started gives type 9 and status 1.
    for (const Open& o : {Open{1, "2", 8, -1}, Open{2, "3", 9, 2}, Open{3, "4", 9, 1}}) {
        SCOPED_TRACE(o.matchId);
        ASSERT_TRUE(table->tapRow({0, o.row}));
        settle([&] { return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController()) != nullptr; });
        auto opened = std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->video_id, "");
        EXPECT_EQ(opened->match_id, o.matchId);
        EXPECT_EQ(opened->preview_url, "");
        EXPECT_EQ(opened->type, o.type);
        EXPECT_EQ(opened->match_status, o.status);
        // The page is popped after each tap so the next tap starts from the list again.
        nav->popViewController(false);
        settle([&] { return nav->viewControllers().size() == 1; });
    }
}

}  // namespace
}  // namespace matchtest
