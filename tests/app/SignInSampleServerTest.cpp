// Sign-in, outside sign-in and push routing against the bundled sample server.
#include <gtest/gtest.h>

#include <thread>

#include "app/AppDelegate.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"
#include "screens/account/LoginViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace {

// Fixture that points the API, store-lookup, WeChat and Weibo base URLs at one running sample
// server. It then sets a bare home screen inside a navigation controller as the key window's root.
class SignInSampleServerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // Setup stops here unless start() reports no error text, so configure() never runs against
        // a server that failed to start.
        ASSERT_EQ(server.start(), "");
        configure();
    }
    void TearDown() override {
        server.stop();
        AppHomeTest::TearDown();
    }
    // Also called after platform::shared::resetAll() in the restore test, so that the second
    // launch again sees the server URLs and a fresh home and navigation stack.
    void configure() {
        env().apiBaseUrl = server->baseUrl();
        env().storeLookupBaseUrl = server->baseUrl();
        env().weChatApiBaseUrl = server->baseUrl();
        env().weiboApiBaseUrl = server->baseUrl();
        AppDelegate::loadMainStoryboard();
        home = std::make_shared<platform::ui::ViewController>();
        nav = platform::ui::NavigationController::withRoot(home);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
    }
    // Waits until no network activity is counted, then advances the main run loop once so that
    // completions queued on it run.
    void settle() {
        waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
        platform::RunLoop::main().advance(1);
    }
    // Returns nullptr unless sign-in was presented on nav as a navigation controller with a
    // LoginViewController on top, so callers can assert on the result.
    std::shared_ptr<LoginViewController> openSignIn() {
        Tools::showLoginViewControllerFromViewController(home);
        platform::RunLoop::main().advance(1);
        auto holder = std::dynamic_pointer_cast<platform::ui::NavigationController>(nav->presentedViewController());
        auto login = holder ? std::dynamic_pointer_cast<LoginViewController>(holder->topViewController()) : nullptr;
        if (login) {
            login->loadViewIfNeeded();
            // Asks for rows 0 to 2 of section 0 so the table builds those cells before the test
            // uses the login's fields.
            for (long row = 0; row < 3; ++row) login->tableView()->cellForRow({0, row});
        }
        return login;
    }
    // Each call makes a fresh delegate, starts it with no launch options and waits for its
    // requests to finish.
    std::shared_ptr<AppDelegate> launch() {
        auto delegate = std::make_shared<AppDelegate>();
        delegate->didFinishLaunchingWithOptions({});
        settle();
        return delegate;
    }

    testsupport::RunningSampleServer server;
    // The root of nav, and the screen that sign-in is shown from.
    std::shared_ptr<platform::ui::ViewController> home;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

}  // namespace

TEST_F(SignInSampleServerTest, TheDemoAccountSignsInAndIsRestoredOnTheNextLaunch) {
    auto first = launch();
    auto login = openSignIn();
    ASSERT_TRUE(login);
    login->emailField()->setText("demo@example.com");
    login->passwdField()->setText("123456");
    // After the sign-in round trip, the presented sign-in screen must be dismissed again.
    login->loginOrRegist();
    settle();
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(UserModel::sharedUser().uid(), "800001");
    EXPECT_FALSE(nav->presentedViewController());

    // Stands in for a new process: shared state is reset and the fixture rebuilt, so the user can
    // only come back through the second launch's restore.
    platform::shared::resetAll();
    configure();
    auto second = launch();
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(UserModel::sharedUser().nickname(), "扎沃球迷");
}

TEST_F(SignInSampleServerTest, WeChatSignInRunsThroughTheSampleExchange) {
    auto delegate = launch();
    auto login = openSignIn();
    ASSERT_TRUE(login);
    login->wxLogin();
    auto& wechat = platform::WeChatClient::shared();
    // wxLogin must record exactly one auth request. Its state is echoed back in the answer,
    // together with the code the sample server accepts.
    ASSERT_EQ(wechat.authRequests().size(), 1u);
    auto back = wechat.answer({platform::WeChatResponse::Kind::Auth, 0, "sample-wechat-code",
                               wechat.authRequests()[0].state});
    // The callback URL goes to the delegate as if opened by the WeChat app. The delegate must
    // accept it and finish sign-in against the sample server.
    EXPECT_TRUE(delegate->openURL(back, "com.tencent.xin"));
    settle();
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(UserModel::sharedUser().nickname(), "微信球迷");
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(SignInSampleServerTest, APushForAVideoOpensThatVideosPage) {
    auto delegate = launch();
    // The app is in the background when the push arrives, and the push's url "video/102" must
    // still be routed.
    platform::ui::Application::shared().setState(platform::ui::ApplicationState::Background);
    delegate->didReceiveRemoteNotification({{"url", "video/102"}, {"aps", platform::Dictionary{{"alert", "新视频"}}}});
    // Two controllers on nav means home plus the page the push opened.
    waitFor([&] { return nav->viewControllers().size() == 2; });
    auto page = std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
    ASSERT_TRUE(page);
    // The id comes from the url path, while the page's url and text must be filled in from the
    // sample server.
    EXPECT_EQ(page->video_id, "102");
    EXPECT_EQ(page->type, 8);
    EXPECT_FALSE(page->video_url.empty());
    EXPECT_FALSE(page->text.empty());
}
