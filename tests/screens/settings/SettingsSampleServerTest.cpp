// The settings screen against the sample server: its store lookup and the
// server session that sign-out must end.
#include <gtest/gtest.h>

#include <thread>

#include "core/net/APIClient.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "tests/screens/settings/SettingsFixture.hpp"
#include "tests/support/DemoSession.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace settingstest {
namespace {

// Starts the sample server before each test and points both the API and the store lookup at it, so
// the version check and sign-out reach one process.
class SettingsSampleServerTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // start() returns an empty string on success; any other text fails SetUp and is shown.
        ASSERT_EQ(server.start(), "");
        env().apiBaseUrl = server->baseUrl();
        env().storeLookupBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        // The server is stopped before the base teardown clears the app home.
        server.stop();
        SettingsTest::TearDown();
    }
    testsupport::RunningSampleServer server;
};

TEST_F(SettingsSampleServerTest, TheVersionCheckFindsTheSampleStoresNewerVersion) {
    auto screen = openSettings();
    screen->tableView()->tapRow({1, 0});
    // The overlay is removed when the lookup finishes, so its absence marks the reply as handled.
    ASSERT_TRUE(waitFor([&] { return !screen->lookupOverlay(); }));
    auto alert = platform::ui::AlertView::latest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag, 300);
    EXPECT_EQ(alert->title, "版本更新");
    EXPECT_EQ(alert->message, "有新版本了");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "不更新");
}

TEST_F(SettingsSampleServerTest, SignOutFromTheSettingsScreenEndsTheServerSession) {
    ASSERT_TRUE(testsupport::signInDemoAccount());
    auto screen = openSettings();
    // A null result means the user info reloaded without error while the session is live.
    ASSERT_FALSE(testsupport::reloadUserInfo());
    ASSERT_EQ(screen->tableView()->numberOfSections(), 3);
    ASSERT_TRUE(screen->userInfo());
    EXPECT_EQ(screen->userInfo()->text, "扎沃号:800001");
    // The session cookies are copied before sign-out so they can be replayed afterwards.
    auto session = platform::CookieStore::shared().cookiesForUrl(env().apiBaseUrl);
    ASSERT_FALSE(session.empty());

    // Row {2, 0} is sign-out, in the third section that exists only while signed in.
    screen->tableView()->tapRow({2, 0});
    auto alert = platform::ui::AlertView::latest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "退出登录");
    EXPECT_EQ(alert->message, "请确认是否要退出登陆？");
    alert->pressButton("确定");
    EXPECT_FALSE(Tools::isLogin());
    EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
    EXPECT_FALSE(screen->userInfo());
    // Waits until no request is in flight, so the server has ended the session before the cookies
    // are replayed.
    waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });

    // The old cookie no longer signs anyone in.
    for (auto& c : session) platform::CookieStore::shared().setCookie(c);
    // With the replayed cookie the reload fails with code 209, showing the server itself dropped
    // the session.
    auto error = testsupport::reloadUserInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 209);
}

}  // namespace
}  // namespace settingstest
