// The driver as a person meets it, against the sample server: every list
// scrolls and pulls, every way a screen starts something can be finished,
// and mistakes get one clear line.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/AppDelegate.hpp"
#include "app/CommandDriver.hpp"
#include "app/UnreachableServerReport.hpp"
#include "core/net/APIClient.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/QQSignInClient.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/QrPicture.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace {

class DriverSampleServerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        platform::RunLoop::main().useRealClock();
    }
    void launch() {
        ASSERT_EQ(server.start(), "");
        env().apiBaseUrl = server->baseUrl();
        env().storeLookupBaseUrl = server->baseUrl();
        AppDelegate::loadMainStoryboard();
        CommandDriver::registerAppOpeners();
        delegate = std::make_shared<AppDelegate>();
        delegate->didFinishLaunchingWithOptions({});
        AppDelegate::loadMainWindow();
    }
    std::string run(const std::string& script) {
        std::ostringstream out;
        CommandDriver driver(out);
        driver.snapshotDir = home;
        driver.prompt = true;
        std::istringstream in(script);
        failures = driver.runScript(in);
        return out.str();
    }
    testsupport::RunningSampleServer server;
    std::shared_ptr<AppDelegate> delegate;
    int failures = 0;
};

// Each step's reply, by the command line that asked for it.
std::map<std::string, std::string> answers(const std::string& printed) {
    std::map<std::string, std::string> byLine;
    std::string current;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> ", 0) == 0) current = line.substr(2);
        else byLine[current] += line + "\n";
    }
    return byLine;
}

TEST_F(DriverSampleServerTest, EveryListScrollsAndEveryStartedThingCanBeFinished) {
    launch();
    testsupport::writeQrPicture(home / "qr.png", server->baseUrl() + "pages/video/101.html");
    auto printed = run(
        "network wifi\n"
        "tap\n"
        "open video 99999\n"
        // A featured cell by its index path opens its video.
        "row 0 1\n"
        "back\n"
        // Load-more on the ranking list, a pull on each tab.
        "tap \"排行\"\n"
        "expect \"最火\" 10\n"
        "scroll down\nscroll down\nscroll down\n"
        "expect \"row 0 15\" 10\n"
        "pull\n"
        "tab 2\n"
        "expect \"[clock]\" 10\n"
        "scroll down\n"
        "expect \"row 1 1\" 10\n"
        "pull\n"
        "tab 3\n"
        "pull\n"
        "tab 1\n"
        // The player's own full screen, in and out.
        "open video 101\n"
        "expect \"player: playing\" 20\n"
        "doubletap player\n"
        "expect \"(full screen)\" 5\n"
        // Its own controls work there; the page's buttons lie under it.
        "tap player\n"
        "tap \"[pause]\"\n"
        "tap \"下到手机\"\n"
        "doubletap player\n"
        // A share ended with a target; a comment mistyped, cleared and retyped.
        "tap \"[share]\"\n"
        "share wechat\n"
        "type \"\" 这条评论打错了\n"
        "clear 这条评论打错了\n"
        "type \"\" 好球\n"
        "back\n"
        // A QR picture shown to the scanner opens the browser.
        "open scanner\n"
        "scan " + (home / "qr.png").string() + "\n"
        "expect \"国安3比1逆转申花\" 15\n"
        "scan none\n"
        "back\n"
        "back\n"
        // The downloads page opened by name plays a finished download offline.
        "open video 104\n"
        "expect \"player: playing\" 20\n"
        "tap \"下到手机看\"\n"
        "downloaded 104\n"
        "back\n"
        "open downloads\n"
        "tap \"C罗点球绝杀\"\n"
        "expect \"http://localhost:\" 15\n"
        "back\n"
        "back\n"
        "open browser\n"
        "open browser\n"
        "tap \"关闭\"\n");
    server.stop();
    auto replies = answers(printed);
    // The four deliberate mistakes, each one clear line.
    EXPECT_EQ(failures, 4) << printed;
    EXPECT_EQ(replies["tap \"下到手机\""], "error: nothing on the screen reads \"下到手机\"\n") << printed;
    EXPECT_NE(replies["tap \"[pause]\""].find("player: paused"), std::string::npos) << printed;
    EXPECT_EQ(replies["tap"], "error: tap needs what to touch: a number from the outline, \"its text\", or \"text\" in \"row\"\n");
    EXPECT_EQ(replies["open video 99999"], "error: there is no video 99999\n");
    EXPECT_NE(replies["row 0 1"].find("== video page =="), std::string::npos) << printed;
    EXPECT_NE(replies["open browser"].find("[1] 关闭"), std::string::npos) << printed;
    EXPECT_NE(printed.find("error: \"browser\" is open already (back closes it)"), std::string::npos) << printed;
    EXPECT_NE(replies["doubletap player"].find("player: playing"), std::string::npos) << printed;
    EXPECT_NE(replies["share wechat"].find("shared to wechat"), std::string::npos) << printed;
    EXPECT_NE(replies["clear 这条评论打错了"].find("field \"\""), std::string::npos) << printed;
    EXPECT_NE(replies["type \"\" 好球"].find("field \"好球\""), std::string::npos) << printed;
    EXPECT_EQ(platform::SharingKit::shared().shares().size(), 1u);
    EXPECT_NE(replies["tap \"关闭\""].find("== 首页 =="), std::string::npos) << printed;

    // Every screen has a title, never a class name; a button the screen
    // labels is named so, and one it does not is named by its role.
    EXPECT_EQ(printed.find("(untitled)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("ViewController =="), std::string::npos) << printed;
    EXPECT_EQ(printed.find("btn_"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[button]"), std::string::npos) << printed;
    EXPECT_NE(printed.find("button \"下到手机看\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("== video page =="), std::string::npos) << printed;
    EXPECT_NE(printed.find("== scanner =="), std::string::npos) << printed;
    // The selected page of a pager is marked; a match row is one line, under its date.
    EXPECT_NE(printed.find("[2] 排行 *"), std::string::npos) << printed;
    EXPECT_NE(printed.find("| 切尔西 | 曼城\n"), std::string::npos) << printed;
    const auto list = printed.rfind("== 比赛 ==", printed.find("| 切尔西 | 曼城\n"));
    ASSERT_NE(list, std::string::npos) << printed;
    EXPECT_LT(printed.find("label \"12月", list), printed.find("row 0 0:", list)) << printed;
    // The featured page: its banner by its title, each cell one line.
    EXPECT_NE(printed.find("tappable \"国安3比1逆转申花 比埃拉传射建功\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("cell 0 0: 国安3比1逆转申花 比埃拉传射建功 | 播放:80675 分享:74 | 02:28\n"), std::string::npos)
        << printed;
}

// What is on the screen is reached as a person reaches it: the banner
// turns by a swipe and opens the item it shows; the player's own controls
// pause it; the share sheet's targets are tapped by their number; `back`
// taps the page's back button, so the screen under it keeps its bar.
TEST_F(DriverSampleServerTest, TheBannerTheSheetsAndThePlayersControlsAreReachedOnTheScreen) {
    launch();
    auto numberOf = [](const std::string& text) {
        auto outline = platform::ui::ScreenOutline::capture();
        auto item = outline.find(text);
        return item ? std::to_string(item->number) : std::string("0");
    };
    auto printed = run("network wifi\nexpect \"page 1 of 5 ●○○○○\" 15\n");
    const std::string banner = numberOf("国安3比1逆转申花");
    printed += run("swipe " + banner + " right\nswipe " + banner + " left\n");
    auto replies = answers(printed);
    EXPECT_EQ(failures, 1) << printed;
    EXPECT_EQ(replies["swipe " + banner + " right"], "error: there is no page further left\n");
    EXPECT_NE(replies["swipe " + banner + " left"].find("page 2 of 5 ○●○○○"), std::string::npos) << printed;
    EXPECT_NE(replies["swipe " + banner + " left"].find("tappable \"梅西帽子戏法 巴萨4比0大胜塞维利亚\""), std::string::npos)
        << printed;

    printed = run("tap \"梅西帽子戏法 巴萨4比0大胜塞维利亚\"\n"
                  "expect \"player: playing\" 20\n"
                  "tap player\n"
                  "tap \"[pause]\"\n"
                  "tap player\n"
                  "tap \"[share]\"\n");
    replies = answers(printed);
    EXPECT_EQ(failures, 0) << printed;
    EXPECT_NE(replies["tap \"梅西帽子戏法 巴萨4比0大胜塞维利亚\""].find("== video page =="), std::string::npos) << printed;
    EXPECT_NE(replies["tap player"].find("button \"[pause]\""), std::string::npos) << printed;
    EXPECT_NE(replies["tap \"[pause]\""].find("player: paused"), std::string::npos) << printed;
    EXPECT_NE(replies["tap \"[pause]\""].find("button \"[play]\""), std::string::npos) << printed;
    EXPECT_NE(replies["tap \"[share]\""].find("share sheet \"分享内容\""), std::string::npos) << printed;
    printed = run("tap " + numberOf("微信朋友圈") + "\n");
    EXPECT_EQ(failures, 0) << printed;
    EXPECT_NE(printed.find("share sheet \"分享内容\""), std::string::npos) << "before the tap: " << printed;
    EXPECT_EQ(printed.find("share sheet", printed.find("> tap ")), std::string::npos) << "after it: " << printed;
    auto& kit = platform::SharingKit::shared();
    EXPECT_FALSE(kit.isSharing());

    printed = run("back\ntab 3\ntap \"[settings]\"\nopen video 101\nback\n");
    replies = answers(printed);
    EXPECT_EQ(failures, 0) << printed;
    EXPECT_NE(replies["back"].find("== settings ==\nbar:  [1] < [back]"), std::string::npos) << printed;
    server.stop();
}

// The share settings' Weibo switch asks the sharing kit for an
// authorisation; the person grants it.
TEST_F(DriverSampleServerTest, AnOutsideAuthorisationIsAnswered) {
    launch();
    auto printed = run(
        "authorize granted\n"
        "tab 3\n"
        "tap \"[settings]\"\n"
        "tap \"分享设置\"\n"
        "expect \"新浪微博\" 5\n"
        "tap off\n"
        "authorize granted\n");
    server.stop();
    EXPECT_EQ(failures, 1) << printed;
    EXPECT_EQ(answers(printed)["authorize granted"].rfind("error: no authorisation is waiting for an answer\n", 0), 0u)
        << printed;
    EXPECT_TRUE(platform::SharingKit::shared().hasAuthorized(platform::SharingKit::kPlatformSinaWeibo)) << printed;
}

// QQ's sign-in: refused once, then granted; the app is opened at the QQ
// client's own address and the user QQ names is signed in.
TEST_F(DriverSampleServerTest, AQQSignInIsAnsweredRefusedThenGranted) {
    launch();
    CommandDriver::setInboundAddressHandler([this](const std::string& address, const std::string& source) {
        return delegate->openURL(address, source);
    });
    auto printed = run(
        "tab 3\n"
        "tap \"登录\"\n"
        "tap \"[QQ]\"\n"
        "authorize refused\n"
        "tap \"[QQ]\"\n"
        "authorize granted\n"
        "expect \"QQ球迷\" 10\n"
        "authorize granted\n");
    CommandDriver::setInboundAddressHandler(nullptr);
    server.stop();
    // Only the last answer finds nothing waiting.
    EXPECT_EQ(failures, 1) << printed;
    const std::string nothing = "error: no authorisation is waiting for an answer\n";
    EXPECT_EQ(printed.substr(printed.size() - std::min(printed.size(), nothing.size())), nothing) << printed;
    // Each answer opened the app at the QQ client's address.
    auto opened = platform::QQSignInClient::handledURLs();
    ASSERT_EQ(opened.size(), 2u);
    for (auto& address : opened) EXPECT_EQ(address.rfind("tencent", 0), 0u) << address;
    EXPECT_TRUE(Tools::isLogin()) << printed;
    EXPECT_EQ(Tools::user().nickname(), "QQ球迷");
}

// The first screen waits for start-up's requests: it is printed with the
// home tab's rows as soon as they are answered.
TEST_F(DriverSampleServerTest, TheFirstScreenIsPrintedOnceStartUpsRequestsAreAnswered) {
    launch();
    std::ostringstream out;
    CommandDriver driver(out);
    driver.settleLimitSeconds = 30;  // far beyond any start-up on a busy machine
    std::istringstream nothing("");
    EXPECT_EQ(driver.runScript(nothing), 0);
    EXPECT_NE(out.str().find("cell 0 0: 国安3比1逆转申花"), std::string::npos) << out.str();
}

// A dead API address: one line naming it at the first failed request, not
// one a request.
TEST_F(DriverSampleServerTest, ADeadServerIsNamedOnceInOneLine) {
    // Nothing listens on port 1 of the loopback address.
    const std::string dead = "http://127.0.0.1:1/";
    env().apiBaseUrl = dead;
    std::vector<std::string> lines;
    reportUnreachableApiServer([&](const std::string& line) { lines.push_back(line); });
    int failed = 0;
    for (int i = 0; i < 3; ++i)
        APIClient::sharedClient().GET("index.php", {}, nullptr,
                                      [&](const platform::RequestOperation&, const platform::Error&) { ++failed; });
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return failed == 3; }, 5));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("matchday: cannot reach the API server at " + dead + ": ", 0), 0u) << lines[0];
}

}  // namespace
