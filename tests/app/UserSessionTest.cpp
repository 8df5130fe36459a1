// The signed-in user against the sample server: the session lives in a
// cookie, and sign-out must end it on the server, not only locally.
#include <gtest/gtest.h>

#include <thread>

#include "core/net/APIClient.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "tests/support/DemoSession.hpp"
#include "tests/support/SampleServerTest.hpp"

namespace {

// The sample server is the app's API server.
using UserSessionTest = testsupport::SampleServerTest;

TEST_F(UserSessionTest, SignOutEndsTheServerSessionSoAnOldCookieNoLongerSignsIn) {
    ASSERT_TRUE(testsupport::signInDemoAccount());
    EXPECT_FALSE(testsupport::reloadUserInfo());
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(UserModel::sharedUser().uid(), "800001");
    auto session = platform::CookieStore::shared().cookiesForUrl(env().apiBaseUrl);
    ASSERT_FALSE(session.empty());

    UserModel::sharedUser().userLoginOut();
    EXPECT_TRUE(platform::CookieStore::shared().cookiesForUrl(env().apiBaseUrl).empty());
    waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });

    // Whoever kept the old cookie gets no session from it.
    for (auto& c : session) platform::CookieStore::shared().setCookie(c);
    auto error = testsupport::reloadUserInfo();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 209);
    EXPECT_FALSE(Tools::isLogin());
}

}  // namespace
