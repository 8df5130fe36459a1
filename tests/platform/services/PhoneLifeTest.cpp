// The phone's life around the app: the home button, the icon and the
// notification centre's taps in the phone's order; the device token; pushes
// to the app in front or to the centre; the push service's own answers.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/NotificationCentre.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/ui/Application.hpp"
#include "tests/support/AppHome.hpp"

namespace {

using platform::RemoteNotifications;
using platform::RunLoop;
using platform::ui::Application;
using platform::ui::ApplicationState;

class PhoneLifeTest : public testsupport::AppHomeTest {
protected:
    // The application's notifications posted since the last call.
    std::vector<std::string> posted() {
        // history() returns every notification posted on the default centre. seen_ marks how far
        // earlier calls have read, so each call returns only what is new.
        std::vector<std::string> names;
        auto all = platform::NotificationCenter::defaultCenter().history();
        for (std::size_t i = seen_; i < all.size(); ++i)
            if (all[i].name.rfind("UIApplication", 0) == 0) names.push_back(all[i].name);
        // seen_ moves past the skipped names too, so a bare call to posted() throws away
        // everything posted so far.
        seen_ = all.size();
        return names;
    }
    // The payload has a top-level url and an aps dictionary carrying the alert text. The tests
    // read the url back in receivers, and the centre shows the alert as an entry's text.
    static platform::Dictionary pushPayload(const std::string& url, const std::string& text) {
        return {{"url", url}, {"aps", platform::Dictionary{{"alert", text}}}};
    }
    std::size_t seen_ = 0;
};

TEST_F(PhoneLifeTest, HomeIconAndACentreTapPostTheApplicationsNotificationsInThePhonesOrder) {
    const std::string resign = "UIApplicationWillResignActiveNotification";
    const std::string background = "UIApplicationDidEnterBackgroundNotification";
    const std::string foreground = "UIApplicationWillEnterForegroundNotification";
    const std::string active = "UIApplicationDidBecomeActiveNotification";
    auto& app = Application::shared();
    std::vector<ApplicationState> atTap;
    // The receiver records the app's state each time a push is handed over, which is how the tap
    // path is checked to hand over while the app is Inactive.
    RemoteNotifications::shared().setReceiver([&](const platform::Dictionary&) { atTap.push_back(app.applicationState.get()); });

    app.pressHome();
    // Pressing home from the front posts resign and then background; tapping the icon posts the
    // reverse pair, foreground and then active.
    EXPECT_EQ(posted(), (std::vector<std::string>{resign, background}));
    app.tapIcon();
    EXPECT_EQ(posted(), (std::vector<std::string>{foreground, active}));

    // A tap on a centre entry from the background: to the front, the entry
    // handed over while not active, then active.
    app.pressHome();
    // The app is in the background, so this push waits in the centre instead of reaching the
    // receiver; atTap later holds only the entry from the tap.
    RemoteNotifications::shared().deliver(pushPayload("video/1", "a"));
    // Discards the names posted so far, so the next check sees only the names the tap posts.
    posted();
    ASSERT_TRUE(platform::NotificationCentre::open(0));
    EXPECT_EQ(posted(), (std::vector<std::string>{foreground, active}));
    EXPECT_EQ(atTap, std::vector<ApplicationState>{ApplicationState::Inactive});

    // From the front the centre is pulled over the app: it only resigns.
    app.pressHome();
    RemoteNotifications::shared().deliver(pushPayload("video/2", "b"));
    // The app is brought back to the front before the centre is opened, so the tap posts only
    // resign and active, with no background or foreground names.
    app.tapIcon();
    posted();
    ASSERT_TRUE(platform::NotificationCentre::open(0));
    EXPECT_EQ(posted(), (std::vector<std::string>{resign, active}));
}

TEST_F(PhoneLifeTest, RegistrationHandsOneTokenPerAppHomeOnTheRunLoop) {
    std::vector<platform::Data> tokens;
    // Each registration sets the token receiver again, because a reset drops it. The legacy path
    // registers with a types argument, the other path without one.
    auto registerOnce = [&](bool legacy) {
        auto& remote = RemoteNotifications::shared();
        remote.setTokenReceiver([&](const platform::Data& t) { tokens.push_back(t); });
        if (legacy) remote.registerForRemoteNotificationTypes(7);
        else remote.registerForRemoteNotifications();
    };
    registerOnce(false);
    // The token only arrives when the run loop turns; advance(0) is enough to run the pending
    // work.
    EXPECT_TRUE(tokens.empty()) << "never inside the call";
    RunLoop::main().advance(0);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].size(), 32u);

    // Models the next launch. The token must be the same 32 bytes, because the app home is
    // unchanged.
    platform::shared::resetAll();  // the next launch, the older registration
    registerOnce(true);
    RunLoop::main().advance(0);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1], tokens[0]);

    auto otherHome = testsupport::makeTempDir("matchday-other-home-");
    // The token follows env().home: another home gives a different token. home is put back before
    // the temporary directory is removed, so the rest of the fixture uses its own directory.
    env().home = otherHome;
    EXPECT_NE(RemoteNotifications::deviceToken(), tokens[0]);
    env().home = home;
    std::filesystem::remove_all(otherHome);
}

TEST_F(PhoneLifeTest, APushReachesTheAppInFrontElseWaitsInTheCentreInArrivalOrderAcrossARestart) {
    auto& remote = RemoteNotifications::shared();
    // No receiver is set yet, so this push goes to the centre and becomes entry 0.
    remote.deliver(pushPayload("video/1", "before launch"));  // no app running
    std::vector<std::string> received;
    remote.setReceiver([&](const platform::Dictionary& p) { received.push_back(*p.at("url").asString()); });
    // With a receiver and the app in front, the push is handed over inside the call; there is no
    // run loop advance before the check.
    remote.deliver(pushPayload("video/2", "in front"));
    EXPECT_EQ(received, std::vector<std::string>{"video/2"});

    Application::shared().pressHome();
    RunLoop::main().advance(10);
    platform::LocalNotification reminder;
    reminder.fireDate = platform::Date{RunLoop::main().now() + 5};
    reminder.alertBody = "A VS B";
    reminder.userInfo = {{"url", "match/7"}};
    platform::LocalNotifications::shared().schedule(reminder);
    // The reminder comes due while the app is in the background, so it lands in the centre as
    // entry 1, after the earlier push.
    RunLoop::main().advance(5);
    RunLoop::main().advance(5);
    // The background push reaches no receiver and becomes entry 2. The centre keeps arrival order
    // and mixes local and remote entries.
    remote.deliver(pushPayload("match/3", "in the background"));
    EXPECT_EQ(received.size(), 1u);

    // After the reset, all three entries remain. remote separates pushes from reminders, and a
    // push's text comes from its alert.
    platform::shared::resetAll();  // the system keeps its centre
    auto entries = platform::NotificationCentre::entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "video/1");
    EXPECT_TRUE(entries[0].remote);
    EXPECT_EQ(entries[1].path, "match/7");
    EXPECT_FALSE(entries[1].remote);
    EXPECT_EQ(entries[2].text, "in the background");

    // A tap while the app is not running: the entry leaves the centre as
    // the launch options of the app it starts.
    EXPECT_FALSE(platform::NotificationCentre::takeForLaunch(3));
    // A local entry comes back as launch options holding its fields under
    // kLaunchLocalNotificationKey, with the reminder's userInfo nested inside.
    auto local = platform::NotificationCentre::takeForLaunch(1);
    ASSERT_TRUE(local);
    const auto* fields = local->at(platform::NotificationCentre::kLaunchLocalNotificationKey).asDictionary();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("userInfo").asDictionary()->at("url"), platform::Value("match/7"));
    // Taking index 1 did not move the entry before it, so index 0 is still the first push. It
    // comes back as its payload under kLaunchRemoteNotificationKey.
    auto pushed = platform::NotificationCentre::takeForLaunch(0);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->at(platform::NotificationCentre::kLaunchRemoteNotificationKey).asDictionary()->at("url"),
              platform::Value("video/1"));
    // Two entries were taken, so only the background push is left.
    ASSERT_EQ(platform::NotificationCentre::entries().size(), 1u);
}

// The push service answers each call by itself a turn later; asked to,
// it fails its next answers.
TEST_F(PhoneLifeTest, ThePushServiceAnswersByItselfAndFailsWhenAsked) {
    // The delegate records each answer's method name and response, in the order the answers
    // arrive.
    struct Delegate : platform::PushClientDelegate {
        std::vector<std::pair<std::string, platform::Dictionary>> answers;
        void onMethod(const std::string& method, const platform::Dictionary& response) override {
            answers.emplace_back(method, response);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto& client = platform::PushClient::shared();
    client.setDelegate(delegate);
    // Six calls yield four answers, bind, set_tag, del_tag and set_tag, so registering the token
    // and failNextAnswers add no answers of their own.
    client.registerDeviceToken(RemoteNotifications::deviceToken());
    client.bindChannel();
    client.setTags({"Push-able"});
    // Only the next answer fails: delTags gets kFailureCode, and the setTags after it gets 0
    // again.
    client.failNextAnswers(1);
    client.delTags({"Push-able"});
    client.setTags({"Push-able"});
    EXPECT_TRUE(delegate->answers.empty()) << "never inside the call";
    RunLoop::main().advance(0);
    ASSERT_EQ(delegate->answers.size(), 4u);
    // A successful bind carries error code 0 and non-empty app, user and channel ids.
    const auto& [method, bind] = delegate->answers[0];
    EXPECT_EQ(method, "bind");
    EXPECT_EQ(bind.at("error_code").integerValue(), 0);
    for (const char* id : {"app_id", "user_id", "channel_id"})
        EXPECT_FALSE(bind.at(id).stringValue().empty()) << id;
    EXPECT_EQ(delegate->answers[1].first, "set_tag");
    EXPECT_EQ(delegate->answers[1].second.at("error_code").integerValue(), 0);
    EXPECT_EQ(delegate->answers[2].first, "del_tag");
    EXPECT_EQ(delegate->answers[2].second.at("error_code").integerValue(), platform::PushClient::kFailureCode);
    EXPECT_EQ(delegate->answers[3].second.at("error_code").integerValue(), 0) << "only the next one failed";
}

}  // namespace
