// The phone's life around the app as a person meets it through the driver,
// against the sample server: the home button and the app's icon, the
// update reminder from the notification centre, pushes in front and in the
// background, the push service's answers, the status bar, and a launch by
// a notification of the centre.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>

#include "app/AppDelegate.hpp"
#include "app/CommandDriver.hpp"
#include "core/store/AppConfig.hpp"
#include "core/util/Pigeon.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/NotificationCentre.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace {

class PhoneLifeDriverTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        platform::RunLoop::main().useRealClock();
        sampleserver::SampleServer::Options options;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            serverLog_ += line + "\n";
        };
        ASSERT_EQ(server.start(options), "");
        env().apiBaseUrl = server->baseUrl();
        env().storeLookupBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        server.stop();
        AppHomeTest::TearDown();
    }
    void launch(const platform::Dictionary& options = {}) {
        CommandDriver::registerAppOpeners();
        delegate = AppDelegate::launch(options);
    }
    std::string run(const std::string& script) {
        std::ostringstream out;
        CommandDriver driver(out);
        driver.prompt = true;
        std::istringstream in(script);
        failures = driver.runScript(in);
        return out.str();
    }
    std::string serverLog() {
        std::lock_guard lock(logMutex_);
        return serverLog_;
    }
    static std::string pushTag() { return AppConfig::sharedInstance().valueForKey("BPushTag")->stringValue(); }

    testsupport::RunningSampleServer server;
    std::shared_ptr<AppDelegate> delegate;
    int failures = 0;

private:
    std::mutex logMutex_;
    std::string serverLog_;
};

// Each step's reply, by the command line that asked for it (the last one
// of lines given more than once).
std::map<std::string, std::string> answers(const std::string& printed) {
    std::map<std::string, std::string> byLine;
    std::string current;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> ", 0) == 0) {
            current = line.substr(2);
            byLine[current].clear();
        } else {
            byLine[current] += line + "\n";
        }
    }
    return byLine;
}

// The sample server's store offers a newer version: the reminder is
// scheduled at the first `home` only, lands in the centre 3 s later and
// opens the store page there, with no alert.
TEST_F(PhoneLifeDriverTest, TheUpdateReminderComesOnceAfterHomeAndOpensTheStorePageFromTheCentre) {
    launch();
    ASSERT_TRUE(waitFor([] {
        return platform::NotificationCenter::defaultCenter().countPosted("PigeonDidFindNewVersionNotification") > 0;
    }));
    auto printed = run("home\nhome\ntap icon\ntap icon\nhome\nwait 3.5\nnotifications\nfire 1\nnotifications\n");
    auto replies = answers(printed);
    EXPECT_EQ(failures, 2) << printed;  // a second home, a second icon
    EXPECT_EQ(replies["home"], "home: the app is in the background\n") << printed;
    EXPECT_NE(printed.find("error: the app is in the background already"), std::string::npos) << printed;
    EXPECT_NE(replies["tap icon"].find("error: the app is in front already"), std::string::npos) << printed;
    auto centre = platform::NotificationCentre::entries();
    EXPECT_NE(printed.find("in the notification centre:\n  1 "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("\n  2 "), std::string::npos) << "one reminder: " << printed;
    EXPECT_NE(replies["fire 1"].find("opened outside the app: itms-apps://"), std::string::npos) << printed;
    EXPECT_EQ(replies["fire 1"].find("\nalert "), std::string::npos) << printed;
    EXPECT_NE(replies["notifications"].find("in the notification centre: (none)"), std::string::npos) << printed;
    EXPECT_EQ(platform::ui::Application::shared().applicationState.get(), platform::ui::ApplicationState::Active);
}

// A push with a path: in front it vibrates and asks; in the background it
// waits in the centre and a tap there opens its page without asking. A
// push without a path vibrates nothing and opens nothing.
TEST_F(PhoneLifeDriverTest, PushesAskInFrontWaitInTheCentreInTheBackgroundAndWithoutAPathDoNothing) {
    launch();
    auto printed = run(
        "push video/101 \"好球集锦来了\"\n"
        "alert 查看\n"
        "expect \"== video page ==\" 10\n"
        "back\n"
        "push \"没有链接的消息\"\n"
        "home\n"
        "push match/5020 \"比赛开始了\"\n"
        "notifications\n"
        "fire 1\n"
        "expect \"历史交战\" 10\n"
        "push\n");
    auto replies = answers(printed);
    EXPECT_EQ(failures, 1) << printed;
    const auto& inFront = replies["push video/101 \"好球集锦来了\""];
    EXPECT_NE(inFront.find("the phone vibrates\npush: delivered to the app\n"), std::string::npos) << printed;
    EXPECT_NE(inFront.find("alert \"推送提醒\": \"好球集锦来了\""), std::string::npos) << printed;
    EXPECT_NE(inFront.find("\"知道了\""), std::string::npos) << printed;
    EXPECT_NE(inFront.find("\"查看\""), std::string::npos) << printed;
    const auto& noPath = replies["push \"没有链接的消息\""];
    EXPECT_EQ(noPath.find("vibrates"), std::string::npos) << printed;
    EXPECT_EQ(noPath.find("\nalert "), std::string::npos) << printed;
    EXPECT_EQ(replies["push match/5020 \"比赛开始了\""], "push: in the notification centre as 1\n")
        << printed;
    EXPECT_NE(replies["notifications"].find("  1 push "), std::string::npos) << printed;
    EXPECT_NE(replies["notifications"].find("\"比赛开始了\" (match/5020)"), std::string::npos) << printed;
    EXPECT_EQ(replies["fire 1"].find("\nalert "), std::string::npos) << printed;
    EXPECT_EQ(replies["push"].rfind("error: push needs", 0), 0u) << printed;
    EXPECT_EQ(platform::Vibration::shared().played().size(), 2u) << "in front, and when opened from the centre";
}

// The phone hands the token after registration, the push service binds the
// channel by itself and the server hears of it; the next launch on the
// same home binds nothing. The push settings switch is then turned by the
// service's answers, a failed one included.
TEST_F(PhoneLifeDriverTest, TheServiceBindsTheChannelOnceAndItsAnswersTurnThePushSetting) {
    launch();
    ASSERT_TRUE(waitFor([&] { return serverLog().find("baiduPushBind") != std::string::npos; })) << serverLog();
    EXPECT_EQ(platform::PushClient::shared().bindCount(), 1);
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(AppDelegate::kDeviceTokenKey));
    auto next = std::make_shared<AppDelegate>();
    next->didFinishLaunchingWithOptions({});
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(platform::PushClient::shared().bindCount(), 1) << "the same token binds nothing";

    auto printed = run(
        "tab 3\n"
        "tap \"[settings]\"\n"
        "tap \"推送设置\"\n"
        "expect \"switch on\" 5\n"
        "tap on\n"
        "back\n"
        "tap \"推送设置\"\n"
        "pushservice fail 1\n"
        "tap off\n"
        "back\n"
        "tap \"推送设置\"\n"
        "pushservice\n");
    auto replies = answers(printed);
    EXPECT_EQ(failures, 1) << printed;
    EXPECT_EQ(replies["pushservice fail 1"], "push service: fails its next 1 answers\n");
    // Switched off: the service deleted the tag. Switched on with the
    // service failing: stored at once, then its failure turned it off.
    EXPECT_EQ(pushTag(), "Push-Disable") << printed;
    EXPECT_NE(replies["tap \"推送设置\""].find("switch off"), std::string::npos) << printed;
    EXPECT_EQ(replies["pushservice"].rfind("error: pushservice needs", 0), 0u) << printed;
}

TEST_F(PhoneLifeDriverTest, TheStatusBarScrollsTheShownListToItsTop) {
    launch();
    auto printed = run("tap \"排行\"\nexpect \"最火\" 10\nscroll down\nscroll down\ntap statusbar\n");
    auto replies = answers(printed);
    EXPECT_EQ(failures, 0) << printed;
    EXPECT_NE(replies["scroll down"].find("row 0 "), std::string::npos) << printed;
    EXPECT_EQ(replies["scroll down"].find("row 0 0:"), std::string::npos) << "scrolled away: " << printed;
    EXPECT_NE(replies["tap statusbar"].find("status bar: the list scrolled to its top\n"), std::string::npos) << printed;
    EXPECT_NE(replies["tap statusbar"].find("row 0 0:"), std::string::npos) << printed;
}

// A tap on a centre entry while the app is not running launches it with
// the entry: its page opens after start-up, with no alert.
TEST_F(PhoneLifeDriverTest, ALaunchFromTheCentreOpensItsPageWithoutAsking) {
    struct Case {
        const char* name;
        bool remote;
        const char* path;
        const char* shown;
    };
    for (auto c : {Case{"a match reminder", false, "match/5020", "历史交战"},
                   Case{"a push", true, "video/101", "== video page =="}}) {
        SCOPED_TRACE(c.name);
        platform::shared::resetAll();
        platform::NotificationCenter::defaultCenter().reset();
        if (c.remote) {
            platform::RemoteNotifications::shared().deliver(
                {{"url", c.path}, {"aps", platform::Dictionary{{"alert", "消息"}}}});
        } else {
            platform::LocalNotification reminder;
            reminder.fireDate = platform::Date{platform::RunLoop::main().now() - 1};
            reminder.alertBody = "比赛将于10分钟后开赛";
            reminder.userInfo = {{"url", c.path}, {"aps", "比赛将要开赛"}};
            platform::LocalNotifications::shared().schedule(reminder);
        }
        ASSERT_EQ(platform::NotificationCentre::entries().size(), 1u);
        auto options = platform::NotificationCentre::takeForLaunch(0);
        ASSERT_TRUE(options);
        launch(*options);
        auto printed = run(std::string("expect \"") + c.shown + "\" 10\n");
        EXPECT_EQ(failures, 0) << printed;
        EXPECT_EQ(printed.find("\nalert "), std::string::npos) << printed;
        EXPECT_TRUE(platform::NotificationCentre::entries().empty());
    }
}

}  // namespace
