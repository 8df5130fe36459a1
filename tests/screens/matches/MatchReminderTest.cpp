// Match reminders: set and cancelled from a row's clock, fired on the run
// loop's clock ten minutes before the kick-off at second 0, followed by
// the other pages; the time limits and the fire-time arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/ui/Toast.hpp"
#include "screens/matches/MatchReminder.hpp"
#include "tests/screens/matches/MatchFixture.hpp"

namespace matchtest {
namespace {

using platform::LocalNotifications;

std::vector<std::string> keys(const platform::Dictionary& d) {
    std::vector<std::string> out;
    for (auto& [k, v] : d) out.push_back(k);
    return out;
}

std::string text(const platform::Dictionary& d, const std::string& key) {
    auto v = platform::find(d, key);
    return v && v->asString() ? *v->asString() : "<none>";
}

// Scheduled, or already fired (a reminder whose minute has begun fires at once).
bool reminded(const std::string& matchId) {
    if (MatchReminder::isScheduled(matchId)) return true;
    for (auto& n : LocalNotifications::shared().delivered())
        if (text(n.userInfo, "match_id") == matchId) return true;
    return false;
}

std::shared_ptr<MatchModel> model(const json& j) { return MatchModel::fromJSON(j); }

TEST_F(MatchTest, AClockSetsAReminderTenMinutesAheadAtSecondZeroThatTheOtherPageFollowsAndThatFires) {
    const double start = now();
    const double kickoff = start + 20 * 60 + 17;  // 20 minutes and 17 seconds ahead
    answer([kickoff](const testsupport::RecordedRequest& r) {
        if (r.param("type") == "over") return reply(json::array({json::array({match("1", 0, kickoff - 86400)})}));
        return reply(json::array({json::array({match("7", -1, kickoff)})}));
    });
    auto root = tab();
    ASSERT_EQ(root->viewControllers.size(), 3u);
    auto hot = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[0]);
    auto all = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[1]);
    auto over = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[2]);
    ASSERT_TRUE(hot && all && over);
    ASSERT_TRUE(waitFor([&] {
        return !hot->refreshControl()->isRefreshing() && !all->refreshControl()->isRefreshing() &&
               !over->refreshControl()->isRefreshing();
    }));
    ASSERT_EQ(now(), start);

    all->tableView()->reloadIfNeeded();
    over->tableView()->reloadIfNeeded();
    auto hotClock = cell(hot, {0, 0})->clockButton();
    EXPECT_FALSE(hotClock->hidden);
    EXPECT_FALSE(hotClock->selected());
    ASSERT_TRUE(hotClock->tap());
    EXPECT_TRUE(hotClock->selected());
    auto scheduled = LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    const auto& n = scheduled[0];
    ASSERT_TRUE(n.fireDate);
    EXPECT_EQ(n.fireDate->seconds, start + 10 * 60);  // 10:17 before: the minute's second 0
    EXPECT_EQ(std::fmod(n.fireDate->seconds, 60.0), 0.0);
    EXPECT_EQ(n.alertBody, "home7VSaway7的比赛将于10分钟后开赛");
    EXPECT_EQ(n.soundName, platform::kLocalNotificationDefaultSoundName);
    EXPECT_EQ(n.timeZone, LocalNotifications::systemTimeZoneName());
    EXPECT_EQ(keys(n.userInfo), (std::vector<std::string>{"aps", "match_id", "url"}));
    EXPECT_EQ(text(n.userInfo, "url"), "match/7");
    EXPECT_EQ(text(n.userInfo, "aps"), "home7VSaway7的比赛将要开赛");
    EXPECT_EQ(text(n.userInfo, "match_id"), "7");
    EXPECT_EQ(platform::RemoteNotifications::shared().settingsTypes(), 7);
    auto toast = platform::ui::Toast::latest();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->detailsLabelText, "比赛前10分钟会提醒您");
    EXPECT_EQ(toast->hideDelay(), 1.0);
    EXPECT_EQ(toast->hostView(), root->view());
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted("addLocalNotification"), 1u);

    // The all page rebuilds its rows and reads the reminder; the finished page does not listen.
    EXPECT_TRUE(all->tableView()->hasPendingReload());
    EXPECT_TRUE(cell(all, {0, 0})->clockButton()->selected());
    EXPECT_FALSE(over->tableView()->hasPendingReload());

    // A second tap cancels every reminder of the match, duplicates included,
    // and one set before the kick-off moved.
    LocalNotifications::shared().schedule(MatchReminder::make(*all->responseData()[0][0]));
    LocalNotifications::shared().schedule(MatchReminder::make(*model(match("7", -1, kickoff + 3600))));
    ASSERT_EQ(LocalNotifications::shared().scheduled().size(), 3u);
    ASSERT_TRUE(hotClock->tap());
    EXPECT_FALSE(hotClock->selected());
    EXPECT_TRUE(LocalNotifications::shared().scheduled().empty());
    EXPECT_EQ(platform::ui::Toast::latest()->detailsLabelText, "比赛提醒已经取消");
    EXPECT_FALSE(cell(all, {0, 0})->clockButton()->selected());

    // Set again from the all page: the hot page follows, and the clock fires it.
    auto allClock = cell(all, {0, 0})->clockButton();
    ASSERT_TRUE(allClock->tap());
    EXPECT_TRUE(cell(hot, {0, 0})->clockButton()->selected());
    platform::RunLoop::main().advance(10 * 60 - 1);
    EXPECT_EQ(LocalNotifications::shared().scheduled().size(), 1u);
    EXPECT_TRUE(LocalNotifications::shared().delivered().empty());
    platform::RunLoop::main().advance(1);
    EXPECT_TRUE(LocalNotifications::shared().scheduled().empty());
    auto fired = LocalNotifications::shared().delivered();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(text(fired[0].userInfo, "url"), "match/7");
    EXPECT_EQ(fired[0].fireDate->seconds, start + 600);
    // Once fired, the next rebuild shows the clock unselected.
    hot->tableView()->reloadData();
    EXPECT_FALSE(cell(hot, {0, 0})->clockButton()->selected());
}

struct LimitCase {
    const char* name;
    double ahead;    // seconds from now to the kick-off
    int status;
    bool hasId;
    std::string toast;  // "" for none
    double delay;
    bool selectedAfter;
    bool reminder;
};

TEST_F(MatchTest, AClockTooCloseToKickOffFinishedOrWithoutAnIdSetsNoReminder) {
    const double start = now();
    const std::vector<LimitCase> cases = {
        {"630 s ahead: ten minutes left", 630, -1, true, "home0VSaway0的比赛将在10分钟后开赛", 1.5, false, false},
        {"631 s ahead: a reminder", 631, -1, true, "比赛前10分钟会提醒您", 1.0, true, true},
        {"59 s ahead: zero minutes left", 59, -1, true, "home2VSaway2的比赛将在0分钟后开赛", 1.5, false, false},
        {"kick-off now", 0, -1, true, "比赛即将开始,请点击进入观看", 1.0, false, false},
        {"kick-off passed, not started yet", -30, -1, true, "比赛即将开始,请点击进入观看", 1.0, false, false},
        {"finished", 3600, 0, true, "比赛已经结束", 1.0, true, false},
        {"no match id", 3600, -1, false, "", 0, false, false},
    };
    json day = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json m = match(std::to_string(i), cases[i].status, start + cases[i].ahead);
        if (!cases[i].hasId) m.erase("id");
        day.push_back(m);
    }
    answerDays(json::array({day}));
    // A reminder of some other kind, without a match id: it names no match.
    platform::LocalNotification other;
    other.alertBody = "other";
    other.fireDate = platform::Date{start + 86400};
    LocalNotifications::shared().schedule(other);

    auto p = page(ScreenTypeMatchAll);
    ASSERT_TRUE(waitFor([&] { return !p->refreshControl()->isRefreshing(); }));
    ASSERT_EQ(now(), start);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        auto clock = cell(p, {0, static_cast<long>(i)})->clockButton();
        EXPECT_FALSE(clock->selected());
        const auto toastsBefore = platform::ui::Toast::all().size();
        p->setClockForMatchIndex(*clock);  // the finished row's clock is hidden; the page is asked directly
        EXPECT_EQ(clock->selected(), c.selectedAfter);
        const auto toasts = platform::ui::Toast::all();
        if (c.toast.empty()) {
            EXPECT_EQ(toasts.size(), toastsBefore);
        } else {
            ASSERT_EQ(toasts.size(), toastsBefore + 1);
            EXPECT_EQ(toasts.back()->detailsLabelText, c.toast);
            EXPECT_EQ(toasts.back()->hideDelay(), c.delay);
            if (!c.reminder) {
                EXPECT_EQ(toasts.back()->hostView(), p->view());
            }
        }
        EXPECT_EQ(reminded(std::to_string(i)), c.reminder);
    }
    // The 631 s one fires at the start of the minute holding kick-off minus 600 s: now.
    EXPECT_EQ(LocalNotifications::shared().scheduled().size(), 1u);
    EXPECT_EQ(LocalNotifications::shared().delivered().size(), 1u);
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted("addLocalNotification"), cases.size());
    // The match without an id is never shown as reminded, whatever is scheduled.
    p->tableView()->reloadData();
    EXPECT_FALSE(cell(p, {0, 6})->clockButton()->selected());
    EXPECT_EQ(MatchReminder::cancelAll(""), 0u);
}

TEST(MatchReminderFireDate, TenMinutesBeforeKickOffAtTheStartOfTheMinute) {
    ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(MatchReminder::fireDate(localTime(2027, 5, 1, 20, 0, 45)), localTime(2027, 5, 1, 19, 50, 0));
    EXPECT_EQ(MatchReminder::fireDate(localTime(2027, 5, 1, 20, 0, 0)), localTime(2027, 5, 1, 19, 50, 0));
    EXPECT_EQ(MatchReminder::fireDate(localTime(2027, 5, 1, 20, 0, 59) + 0.9), localTime(2027, 5, 1, 19, 50, 0));
    EXPECT_EQ(MatchReminder::fireDate(localTime(2027, 5, 1, 0, 5, 10)), localTime(2027, 4, 30, 23, 55, 0));
    // Garbage and far kick-offs give a date, never undefined arithmetic.
    EXPECT_TRUE(std::isfinite(MatchReminder::fireDate(1e300)));
    EXPECT_TRUE(std::isfinite(MatchReminder::fireDate(std::nan(""))));
}

double utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<double>(timegm(&tm));
}

TEST_F(MatchTest, ADaylightSavingChangeBetweenNowAndKickOffMovesNoReminder) {
    ScopedTimeZone zone("Europe/Berlin");
    // Clocks go forward at 02:00 CET on 28 March 2027 and back at 03:00 CEST on 31 October.
    struct Case {
        const char* name;
        double now;
        double kickoff;
        double fire;
        std::string wallClock;  // the fire date on the device's clock
    };
    const std::vector<Case> cases = {
        {"spring: 03:05 CEST", utc(2027, 3, 27, 12, 0, 0), utc(2027, 3, 28, 1, 5, 0), utc(2027, 3, 28, 0, 55, 0),
         "2027/03/28 01:55"},
        {"autumn: the second 02:05, in CET", utc(2027, 10, 30, 12, 0, 0), utc(2027, 10, 31, 1, 5, 0),
         utc(2027, 10, 31, 0, 55, 0), "2027/10/31 02:55"},
        {"autumn: the second 02:00:45", utc(2027, 10, 30, 12, 0, 0), utc(2027, 10, 31, 1, 0, 45),
         utc(2027, 10, 31, 0, 50, 0), "2027/10/31 02:50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalNotifications::shared().cancelAll();
        auto m = model(match("8", -1, c.kickoff));
        ASSERT_TRUE(m);
        EXPECT_EQ(MatchReminder::toggle(*m, true, c.now).outcome, MatchReminder::Outcome::Set);
        auto scheduled = LocalNotifications::shared().scheduled();
        ASSERT_EQ(scheduled.size(), 1u);
        ASSERT_TRUE(scheduled[0].fireDate);
        EXPECT_EQ(scheduled[0].fireDate->seconds, c.fire);
        EXPECT_LT(scheduled[0].fireDate->seconds, c.kickoff - 599);
        EXPECT_EQ(scheduled[0].timeZone, "Europe/Berlin");
        EXPECT_EQ(Tools::formatterDate(std::to_string(static_cast<long long>(c.fire)), "yyyy/MM/dd HH:mm"),
                  c.wallClock);
    }
}

}  // namespace
}  // namespace matchtest
