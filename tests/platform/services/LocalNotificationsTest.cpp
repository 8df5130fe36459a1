#include "platform/services/LocalNotifications.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.hpp"
#include "tests/support/AppHome.hpp"

namespace {

using platform::LocalNotification;
using platform::LocalNotifications;
using platform::RunLoop;

class LocalNotificationsTest : public testsupport::AppHomeTest {
protected:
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
    center.schedule(reminder(60, "1"));
    ASSERT_EQ(center.scheduled().size(), 2u);
    EXPECT_EQ(center.scheduled()[0].userInfo.at("match_id"), platform::Value("2")) << "in scheduling order";

    RunLoop::main().advance(59);
    EXPECT_EQ(center.scheduled().size(), 2u);
    RunLoop::main().advance(1);
    ASSERT_EQ(center.scheduled().size(), 1u);
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].userInfo.at("match_id"), platform::Value("1"));
}

TEST_F(LocalNotificationsTest, CancelRemovesEveryEqualPendingNotification) {
    auto& center = LocalNotifications::shared();
    auto a = reminder(900, "7");
    center.schedule(a);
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
    EXPECT_FALSE(center.fire(1));
    EXPECT_TRUE(center.fire(0));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], n);
    EXPECT_TRUE(center.scheduled().empty());
    EXPECT_EQ(center.delivered().size(), 1u);
}

TEST_F(LocalNotificationsTest, PendingNotificationsOutliveARestart) {
    auto n = reminder(3600, "5");
    LocalNotifications::shared().schedule(n);
    platform::shared::resetAll();  // the app ends; the system keeps its list
    auto after = LocalNotifications::shared().scheduled();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], n);
}

}  // namespace
