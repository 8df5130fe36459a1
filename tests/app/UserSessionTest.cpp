// The signed-in user against the sample server: the session lives in a
// cookie, and sign-out must end it on the server, not only locally.
#include <gtest/gtest.h>

#include <thread>

#include "core/net/APIClient.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace {

class UserSessionTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        ASSERT_EQ(server.start(), "");
        int port = server.port();
        env().apiBaseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    void TearDown() override {
        server.stop();
        AppHomeTest::TearDown();
    }

    void signIn() {
        bool done = false;
        APIClient::sharedClient().POST(
            "index.php?c=zvnoFour&a=login",
            {{"email", "demo@example.com"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"}},
            [&](const platform::RequestOperation&, const nlohmann::json&) { done = true; },
            [&](const platform::RequestOperation&, const platform::Error&) { done = true; });
        waitFor([&] { return done; });
    }
    std::optional<platform::Error> reload() {
        bool done = false;
        std::optional<platform::Error> error;
        UserModel::sharedUser().reloadUserInfo({}, [&](auto, auto e) {
            error = std::move(e);
            done = true;
        });
        waitFor([&] { return done; });
        return error;
    }

    testsupport::RunningSampleServer server;
};

TEST_F(UserSessionTest, SignOutEndsTheServerSessionSoAnOldCookieNoLongerSignsIn) {
    signIn();
    EXPECT_FALSE(reload());
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(UserModel::sharedUser().uid(), "800001");
    auto session = platform::CookieStore::shared().cookiesForUrl(env().apiBaseUrl);
    ASSERT_FALSE(session.empty());

    UserModel::sharedUser().userLoginOut();
    EXPECT_TRUE(platform::CookieStore::shared().cookiesForUrl(env().apiBaseUrl).empty());
    waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });

    // Whoever kept the old cookie gets no session from it.
    for (auto& c : session) platform::CookieStore::shared().setCookie(c);
    auto error = reload();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 209);
    EXPECT_FALSE(Tools::isLogin());
}

}  // namespace
