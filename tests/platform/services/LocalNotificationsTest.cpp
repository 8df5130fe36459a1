/*
 * Tests the shared local-notification centre against the main run loop's simulated clock.
 * Notifications wait in scheduled() in the order they were scheduled. Advancing the clock to a
 * fire date either hands the notification to the app's receiver or leaves it in delivered(),
 * depending on whether a receiver is set and on the app's state. cancel, cancelAll, fire and
 * openDelivered change those lists directly. Both lists survive platform::shared::resetAll. Every
 * notification is built by the fixture's reminder helper, so the amount the clock is advanced
 * decides which ones come due.
 */
#include "platform/services/LocalNotifications.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "tests/support/AppHome.hpp"

namespace {

using platform::LocalNotification;
using platform::LocalNotifications;
using platform::RunLoop;

class LocalNotificationsTest : public testsupport::AppHomeTest {
protected:
    // The fire date is relative to RunLoop::main().now(), so reminder(60, "1") comes due once the
    // clock has advanced a total of 60 seconds. The match id is stored twice in userInfo, as url
    // "match/1" and as match_id, and the tests tell notifications apart by match_id.
    LocalNotification reminder(double inSeconds, const std::string& matchId) {
        LocalNotification n;
        n.fireDate = platform::Date{RunLoop::main().now() + inSeconds};
        n.timeZone = "Asia/Shanghai";
        n.alertBody = "A VS B";
        n.soundName = platform::kLocalNotificationDefaultSoundName;
        n.applicationIconBadgeNumber = 1;
        n.userInfo = {{"url", "match/" + matchId}, {"match_id", matchId}};
        return n;
    }
};

TEST_F(LocalNotificationsTest, ScheduledOnesFireWhenTheirDateComesAndLeaveTheList) {
    auto& center = LocalNotifications::shared();
    center.schedule(reminder(600, "2"));
    // The 600-second reminder is scheduled before the 60-second one, so index 0 of scheduled() is
    // "2": the list follows scheduling order, not fire-date order.
    center.schedule(reminder(60, "1"));
    ASSERT_EQ(center.scheduled().size(), 2u);
    EXPECT_EQ(center.scheduled()[0].userInfo.at("match_id"), platform::Value("2")) << "in scheduling order";

    // 59 seconds is one short of the 60-second date, so nothing fires; the extra second at the
    // next advance reaches the date exactly, and that is enough to fire it.
    RunLoop::main().advance(59);
    EXPECT_EQ(center.scheduled().size(), 2u);
    RunLoop::main().advance(1);
    // Only the due notification leaves the pending list. No receiver is set in this test, and the
    // notification ends up in delivered().
    ASSERT_EQ(center.scheduled().size(), 1u);
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].userInfo.at("match_id"), platform::Value("1"));
}

TEST_F(LocalNotificationsTest, CancelRemovesEveryEqualPendingNotification) {
    auto& center = LocalNotifications::shared();
    auto a = reminder(900, "7");
    center.schedule(a);
    // The same notification is scheduled twice and gives two pending entries; cancel removes every
    // pending entry equal to its argument, so both go and only "8" is left.
    center.schedule(a);
    center.schedule(reminder(900, "8"));
    center.cancel(a);
    ASSERT_EQ(center.scheduled().size(), 1u);
    EXPECT_EQ(center.scheduled()[0].userInfo.at("match_id"), platform::Value("8"));
    center.cancelAll();
    EXPECT_TRUE(center.scheduled().empty());
}

TEST_F(LocalNotificationsTest, FiringOneHandsItToTheAppsReceiver) {
    auto& center = LocalNotifications::shared();
    std::vector<LocalNotification> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
    auto n = reminder(3600, "9");
    center.schedule(n);
    // fire takes an index into scheduled(). With one notification pending, index 1 is out of range
    // and returns false. fire(0) fires the notification at once, although its date is an hour
    // away.
    EXPECT_FALSE(center.fire(1));
    EXPECT_TRUE(center.fire(0));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], n);
    EXPECT_TRUE(center.scheduled().empty());
    // A notification fired this way counts as opened: it goes to the receiver and to opened(), and
    // it never appears in delivered().
    EXPECT_TRUE(center.delivered().empty()) << "opened, so not left in the notification centre";
    EXPECT_EQ(center.opened(), std::vector<LocalNotification>{n});
}

// The app in front gets a notification at its fire date, on the run loop's
// clock; one that came due while the app was away or not running waits in
// the notification centre until the person taps it there.
TEST_F(LocalNotificationsTest, ADueOneReachesTheAppInFrontElseWaitsInTheCentreUntilTapped) {
    auto& center = LocalNotifications::shared();
    auto& app = platform::ui::Application::shared();
    auto beforeLaunch = reminder(60, "1");
    center.schedule(beforeLaunch);
    // The reminder comes due before any receiver is set, as if the app were not running, so after
    // 120 seconds it is waiting in delivered().
    RunLoop::main().advance(120);  // due while the app was not running

    std::vector<std::pair<std::string, platform::ui::ApplicationState>> received;
    // The receiver records the match id together with the app's state at hand-over, which is how a
    // delivery in front (Active) is told apart from a tap in the centre (Inactive).
    center.setReceiver([&](const LocalNotification& n) {
        received.emplace_back(*n.userInfo.at("match_id").asString(), app.applicationState.get());
    });
    ASSERT_EQ(center.delivered(), std::vector<LocalNotification>{beforeLaunch});
    EXPECT_TRUE(received.empty()) << "launching does not open it";

    center.schedule(reminder(600, "2"));
    RunLoop::main().advance(599);
    EXPECT_TRUE(received.empty());
    // The reminder reaches the receiver at exactly 599 + 1 = 600 seconds. delivered() still holds
    // only "1".
    RunLoop::main().advance(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, "2");
    EXPECT_EQ(received[0].second, platform::ui::ApplicationState::Active);
    EXPECT_EQ(center.delivered().size(), 1u) << "handed to the app, not kept in the centre";

    // In the background it waits in the centre too.
    app.setState(platform::ui::ApplicationState::Background);
    // In the background the 60-second reminder "3" goes to delivered() after "1", giving two
    // entries, and the receiver gets nothing.
    center.schedule(reminder(60, "3"));
    RunLoop::main().advance(60);
    EXPECT_EQ(received.size(), 1u);
    ASSERT_EQ(center.delivered().size(), 2u);

    // A tap there opens the app with it: not active while it is handed over.
    EXPECT_FALSE(center.openDelivered(2));
    // Index 2 is past the two entries. Opening index 0 hands "1" over while the app is Inactive,
    // then leaves the app Active with only "3" in the centre.
    EXPECT_TRUE(center.openDelivered(0));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].first, "1");
    EXPECT_EQ(received[1].second, platform::ui::ApplicationState::Inactive);
    EXPECT_EQ(app.applicationState.get(), platform::ui::ApplicationState::Active);
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].userInfo.at("match_id"), platform::Value("3"));

    // With two pending, each reaches the app at its own date, the later one
    // scheduled first.
    center.schedule(reminder(600, "4"));
    // "5" fires at 60 seconds and "4" at 60 + 539 + 1 = 600 seconds, although "4" was scheduled
    // first.
    center.schedule(reminder(60, "5"));
    RunLoop::main().advance(60);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].first, "5");
    RunLoop::main().advance(539);
    EXPECT_EQ(received.size(), 3u);
    RunLoop::main().advance(1);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[3].first, "4");
}

TEST_F(LocalNotificationsTest, PendingAndUnopenedNotificationsOutliveARestart) {
    auto n = reminder(3600, "5");
    auto fired = reminder(60, "6");
    LocalNotifications::shared().schedule(n);
    LocalNotifications::shared().schedule(fired);
    RunLoop::main().advance(60);
    ASSERT_EQ(LocalNotifications::shared().delivered().size(), 1u);
    // After the reset, the pending "5" and the unopened "6" are still there, compared as whole
    // notifications.
    platform::shared::resetAll();  // the app ends; the system keeps its lists
    auto after = LocalNotifications::shared().scheduled();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], n);
    EXPECT_EQ(LocalNotifications::shared().delivered(), std::vector<LocalNotification>{fired});
}

}  // namespace
