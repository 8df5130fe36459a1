// Pushes, reminders, routes, the push channel and inbound addresses as the
// application delegate dispatches them.
#include <gtest/gtest.h>

#include "app/AppDelegate.hpp"
#include "app/AppKeys.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/services/QQSignInClient.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "screens/account/LoginViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::Dictionary;
using platform::ui::AlertView;
using platform::ui::ApplicationState;
using testsupport::RecordedRequest;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {

// Fixture for the delegate's dispatch tests. It points the API and store-lookup base URLs at a
// scripted local origin and builds a tab bar whose one tab is a navigation stack over a plain home
// screen. That tab bar becomes the key window's root, and a fresh AppDelegate with its routes
// installed is made the push client's delegate. Tests then drive the delegate and read the stack,
// alerts, vibrations and recorded requests.
class DispatchTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        env().storeLookupBaseUrl = origin.baseUrl();
        // Registers the sign-in scene on the main storyboard so that
        // Tools::showLoginViewControllerFromViewController can present it in the sign-in test.
        LoginViewController::registerScene(Tools::mainStoryboard());
        // GET /index.php answers by its "a" parameter. matchOne returns whatever JSON the test
        // last put into matchReply, videoOne returns a fixed detail record, and any other action
        // gets an empty success.
        origin.on("GET", "/index.php", [this](const RecordedRequest& r) {
            if (r.param("a") == "matchOne") return ScriptedResponse::json(matchReply);
            if (r.param("a") == "videoOne") {
                // The record's id echoes the requested video_id, so a push for video/15 yields a
                // page whose video_id is "15".
                return ScriptedResponse::json(R"({"status":"200","data":{"id":")" + r.param("video_id") +
                                              R"(","video_url":"http://127.0.0.1/v.html","video_title":"进球集锦",)"
                                              R"("video_thumbimg":"http://127.0.0.1/t.png","tags":"足球"}})");
            }
            return ScriptedResponse::json(R"({"status":"200","data":""})");
        });
        // Every POST, such as the report of a push binding, succeeds with empty data.
        origin.on("POST", "/index.php", ScriptedResponse::json(R"({"status":"200","data":""})"));
        // A tab shell whose selected tab is a navigation stack.
        home = std::make_shared<platform::ui::ViewController>();
        nav = platform::ui::NavigationController::withRoot(home);
        tabs = std::make_shared<platform::ui::TabBarController>();
        tabs->setViewControllers({nav});
        window = platform::ui::Application::shared().ensureKeyWindow();
        window->setRootViewController(tabs);
        // The delegate's routes are registered before any test dispatches a push or an address.
        delegate = std::make_shared<AppDelegate>();
        delegate->addRoute();
        platform::PushClient::shared().setDelegate(delegate);
    }

    // Per the tests below, Background makes a push open its page at once, while Active makes the
    // delegate ask with an alert first.
    void setActive(bool active) {
        platform::ui::Application::shared().setState(active ? ApplicationState::Active : ApplicationState::Background);
    }
    // Until the routes' requests are answered and the transitions ended.
    void settle() {
        // Waits for the network activity count to reach zero, meaning the route's lookup has been
        // answered. It then advances the main run loop one step so the push transition can finish.
        waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
        platform::RunLoop::main().advance(1);
    }
    // Returns null while home is still on top, or when the top is not a VideoDetailPage.
    std::shared_ptr<VideoDetailPage> routedPage() {
        auto top = nav->topViewController();
        return top == home ? nullptr : std::dynamic_pointer_cast<VideoDetailPage>(top);
    }
    // Settling inside push lets callers inspect the stack or the alerts right after the call.
    void push(const Dictionary& payload) {
        delegate->didReceiveRemoteNotification(payload);
        settle();
    }

    ScriptedOrigin origin;
    // Body for matchOne lookups; tests set it before pushing a match link, and an empty or
    // unsuited reply must open nothing.
    std::string matchReply;
    std::shared_ptr<platform::ui::ViewController> home;
    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<platform::ui::TabBarController> tabs;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<AppDelegate> delegate;
};

// The default aps carries a string alert. Tests pass a non-string alert to reach the fallback
// text.
Dictionary pushPayload(const std::string& url, platform::Value aps = Dictionary{{"alert", "曼联进球了"}}) {
    return {{"url", url}, {"aps", std::move(aps)}};
}

}  // namespace

// In the background a push vibrates once, is handed to the push client once and opens its page
// with no alert. The page takes its URL, title, thumbnail and tags from the videoOne reply, type 8
// for a video, and an empty match_id.
TEST_F(DispatchTest, APushInTheBackgroundVibratesAndOpensTheVideoAtOnce) {
    setActive(false);
    push(pushPayload("video/15"));
    EXPECT_EQ(platform::Vibration::shared().played(), std::vector<std::uint32_t>{4095});
    EXPECT_EQ(platform::PushClient::shared().handledPayloads().size(), 1u);
    auto page = routedPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "15");
    EXPECT_EQ(page->match_id, "");
    EXPECT_EQ(page->preview_url, "http://127.0.0.1/t.png");
    EXPECT_EQ(page->type, 8);
    EXPECT_EQ(page->video_url, "http://127.0.0.1/v.html");
    EXPECT_EQ(page->text, "进球集锦");
    EXPECT_EQ(page->tags, "足球");
    EXPECT_TRUE(AlertView::shownHistory().empty());
}

// In the foreground the push still vibrates but first shows an alert whose message is the aps
// alert. Dismissing it leaves home on top; only the second button opens the page.
TEST_F(DispatchTest, APushInTheForegroundAsksFirstAndOnlyViewOpens) {
    setActive(true);
    push(pushPayload("video/15"));
    EXPECT_EQ(platform::Vibration::shared().played().size(), 1u);
    auto alert = AlertView::latest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "推送提醒");
    EXPECT_EQ(alert->message, "曼联进球了");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "查看");
    alert->pressButton("知道了");
    settle();
    EXPECT_FALSE(routedPage());

    // The alert here is an integer, not a string, so the expected message is
    // AppDelegate::kDefaultAlertText.
    push(pushPayload("video/16", Dictionary{{"alert", platform::Value(std::int64_t{5})}}));
    alert = AlertView::latest();
    EXPECT_EQ(alert->message, AppDelegate::kDefaultAlertText) << "an alert of the wrong kind";
    alert->pressButton("查看");
    settle();
    ASSERT_TRUE(routedPage());
    EXPECT_EQ(routedPage()->video_id, "16");
}

// A missing or empty url must not vibrate, and malformed links must not route. Every payload still
// reaches the push client: 2 + 7 = 9 handled.
TEST_F(DispatchTest, PushesWithoutAUsableLinkOpenNothing) {
    setActive(false);
    push({{"aps", Dictionary{{"alert", "x"}}}});
    push(pushPayload(""));
    EXPECT_TRUE(platform::Vibration::shared().played().empty()) << "no url: no vibration";
    // Rejected in turn: an empty id, an extra segment, a percent-encoded separator, an unknown
    // kind, a full address, a query string and a space before the id.
    for (const char* bad : {"video/", "video/1/2", "video/..%2F1", "web/1", "http://127.0.0.1/video/1", "video/1?x=2",
                            "match/ 1"}) {
        push(pushPayload(bad));
        EXPECT_FALSE(routedPage()) << bad;
    }
    EXPECT_TRUE(platform::Router::shared().routedURLs().empty());
    EXPECT_EQ(platform::PushClient::shared().handledPayloads().size(), 9u);
}

// The matchOne lookup decides the page's type and match_status. Traced from the cases: status 0
// gives type 8 with -1; -1 gives type 9 with 1; 1 gives type 9 with 2; and a quoted "2" is read
// like the number, giving type 9 with 2.
TEST_F(DispatchTest, AMatchRouteOpensThePageOfItsStatus) {
    setActive(false);
    struct Case {
        const char* status;  // JSON of "match_status"; nullptr: absent
        int type;
        int matchStatus;
    };
    for (auto c : {Case{"0", 8, -1}, Case{"-1", 9, 1}, Case{"1", 9, 2}, Case{"\"2\"", 9, 2}}) {
        // Popping to the root each round means routedPage sees only this round's page.
        nav->popToRootViewController(false);
        matchReply = std::string(R"({"status":"200","data":{"id":"77","home":"A","away":"B","match_status":)") +
                     c.status + "}}";
        push(pushPayload("match/77"));
        auto page = routedPage();
        ASSERT_TRUE(page) << c.status;
        EXPECT_EQ(page->match_id, "77");
        EXPECT_EQ(page->video_id, "");
        EXPECT_EQ(page->type, c.type) << c.status;
        EXPECT_EQ(page->match_status, c.matchStatus) << c.status;
    }
    // The lookup carries the id taken from the link, so match/77 sends match_id=77.
    EXPECT_EQ(origin.requestsTo("/index.php").back().param("match_id"), "77");

    // Replies without id or match_status, with empty or array data, or with no data at all must
    // open nothing.
    for (const char* reply : {R"({"status":"200","data":{"id":"77","home":"A"}})",
                              R"({"status":"200","data":{"match_status":0}})", R"({"status":"200","data":{}})",
                              R"({"status":"200","data":[1]})", R"({"status":"200"})"}) {
        nav->popToRootViewController(false);
        matchReply = reply;
        push(pushPayload("match/77"));
        EXPECT_FALSE(routedPage()) << reply;
    }
}

// A reminder in the foreground resets the badge from 3 to 0, does not vibrate, and asks under its
// own title with the aps string as the message. Choosing to view opens a match page; the reply's
// match_status 1 gives type 9.
TEST_F(DispatchTest, RemindersClearTheBadgeAndAskInTheForeground) {
    setActive(true);
    platform::ui::Application::shared().iconBadgeNumber.set(3);
    platform::LocalNotification reminder;
    reminder.userInfo = {{"url", "match/77"}, {"aps", "AVSB的比赛将要开赛"}, {"match_id", "77"}};
    matchReply = R"({"status":"200","data":{"id":"77","match_status":1}})";
    delegate->didReceiveLocalNotification(reminder);
    EXPECT_EQ(platform::ui::Application::shared().iconBadgeNumber.get(), 0);
    EXPECT_TRUE(platform::Vibration::shared().played().empty());
    auto alert = AlertView::latest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "比赛提醒");
    EXPECT_EQ(alert->message, "AVSB的比赛将要开赛");
    alert->pressButton("查看");
    settle();
    ASSERT_TRUE(routedPage());
    EXPECT_EQ(routedPage()->type, 9);

    platform::LocalNotification update;
    // A reminder whose source is new_version shows no alert. Instead it opens a store address,
    // deferred to the next run-loop turn.
    update.userInfo = {{"source", "new_version"}};
    delegate->didReceiveLocalNotification(update);
    EXPECT_EQ(AlertView::shownHistory().size(), 1u) << "the update reminder shows no alert";
    EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty()) << "opened on the next turn";
    // Advancing by zero lets the deferred open run without moving the clock.
    platform::RunLoop::main().advance(0);
    const auto opened = platform::ui::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("itms-apps://itunes.apple.com/app/id", 0), 0u) << opened[0];
}

// The sign-in screen is presented over home first. A routed page must dismiss it, leaving the tab
// bar with nothing presented, and push onto the stack underneath.
TEST_F(DispatchTest, ARoutedPageClosesTheSignInScreenAndCoversAVideoPage) {
    setActive(false);
    Tools::showLoginViewControllerFromViewController(home);
    platform::RunLoop::main().advance(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<LoginViewController>(AppDelegate::visibleScreen()));
    push(pushPayload("video/15"));
    EXPECT_FALSE(tabs->presentedViewController()) << "the sign-in screen is gone";
    auto first = routedPage();
    ASSERT_TRUE(first);
    // The flag is false while the first page is on top. It turns true once a second page covers
    // it, as the message below says.
    EXPECT_FALSE(first->fromRemoteNotification);

    push(pushPayload("video/16"));
    EXPECT_TRUE(first->fromRemoteNotification) << "the covered page keeps its player";
    EXPECT_EQ(routedPage()->video_id, "16");
    // Home plus two video pages: the second page is pushed over the first rather than replacing
    // it.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

// When the window's root has no navigation stack, the page arrives inside a new navigation
// controller presented from that root.
TEST_F(DispatchTest, ARoutedPageOverAScreenWithoutAStackComesInANewOne) {
    setActive(false);
    auto bare = std::make_shared<platform::ui::ViewController>();
    window->setRootViewController(bare);
    push(pushPayload("video/15"));
    auto shown = std::dynamic_pointer_cast<platform::ui::NavigationController>(bare->presentedViewController());
    ASSERT_TRUE(shown);
    auto page = std::dynamic_pointer_cast<VideoDetailPage>(shown->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "15");
}

// A successful scripted bind answer supplies app, channel and user ids. The token is stored only
// after that success, and the tags are set to Push-able plus "v" and the app version. The binding
// is reported to the server with the channel and platform iOS.
TEST_F(DispatchTest, TheSameTokenBindsOnceAndIsKeptOnlyWhenBound) {
    auto& pushClient = platform::PushClient::shared();
    const platform::Data token{1, 2, 3};
    pushClient.scriptAnswer("bind", {{"error_code", std::int64_t{0}}, {"app_id", "A"}, {"channel_id", "C"}, {"user_id", "U"}});
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(token);
    // A second registration while the first bind is pending must not start another bind.
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(token);
    EXPECT_EQ(pushClient.bindCount(), 1) << "a bind for this token is running";
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey("deviceToken")) << "not before the bind succeeded";
    settle();  // the answer, which reports the binding to the server
    // A second settle lets the report request go out and be answered before the recorded requests
    // are read.
    settle();
    auto stored = platform::UserDefaults::standard().objectForKey("deviceToken");
    ASSERT_TRUE(stored && stored->asData());
    EXPECT_EQ(*stored->asData(), token);
    EXPECT_EQ(pushClient.deviceToken(), token);
    EXPECT_EQ(pushClient.tags(), (std::vector<std::string>{"Push-able", "v" + Tools::getAppVersion()}));
    auto binds = origin.requestsTo("/index.php");
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back().param("a"), "baiduPushBind");
    EXPECT_EQ(binds.back().param("channel_id"), "C");
    EXPECT_EQ(binds.back().param("platform"), "iOS");

    // The next launch with the same token binds nothing.
    auto next = std::make_shared<AppDelegate>();
    next->didRegisterForRemoteNotificationsWithDeviceToken(token);
    EXPECT_EQ(pushClient.bindCount(), 1);
}

// Ten failures are scripted, yet the binds stop at kBindMaxAttempts. The gaps between attempts
// double from kBindRetryFirstDelay: with a first delay d they run d, 2d, 4d. Since no bind
// succeeded, no token is stored and the next delegate binds again.
TEST_F(DispatchTest, FailedBindsBackOffAndStopAndTheTokenIsTriedAgainNextLaunch) {
    auto& pushClient = platform::PushClient::shared();
    for (int i = 0; i < 10; ++i) pushClient.scriptAnswer("bind", {{"error_code", std::int64_t{30607}}});
    delegate->didRegisterForRemoteNotificationsWithDeviceToken({9, 9});
    auto& loop = platform::RunLoop::main();
    // Two hundred one-unit steps give every retry time to fire.
    for (int i = 0; i < 200; ++i) loop.advance(1);
    ASSERT_EQ(pushClient.bindCount(), AppDelegate::kBindMaxAttempts);
    const auto& times = pushClient.bindTimes();
    for (std::size_t i = 1; i < times.size(); ++i) {
        // Gap i is expected to be d·2^(i−1). The 1.01 tolerance absorbs the one-step granularity
        // of the run loop.
        EXPECT_NEAR(times[i] - times[i - 1], AppDelegate::kBindRetryFirstDelay * (1 << (i - 1)), 1.01) << i;
    }
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey("deviceToken"));

    auto next = std::make_shared<AppDelegate>();
    pushClient.setDelegate(next);
    next->didRegisterForRemoteNotificationsWithDeviceToken({9, 9});
    EXPECT_EQ(pushClient.bindCount(), AppDelegate::kBindMaxAttempts + 1);
}

// The push service answering by itself: a failed bind is bound again,
// and the server hears of the binding once it succeeds.
TEST_F(DispatchTest, APushServiceThatFailsOnceIsBoundAgainAndTheServerHearsOfIt) {
    auto& pushClient = platform::PushClient::shared();
    pushClient.failNextAnswers(1);
    const platform::Data token{4, 4};
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(token);
    auto& loop = platform::RunLoop::main();
    // Twenty steps give the retry after the single failure time to run and succeed.
    for (int i = 0; i < 20; ++i) loop.advance(1);
    EXPECT_EQ(pushClient.bindCount(), 2);
    auto stored = platform::UserDefaults::standard().objectForKey("deviceToken");
    ASSERT_TRUE(stored && stored->asData());
    EXPECT_EQ(*stored->asData(), token);
    settle();
    auto binds = origin.requestsTo("/index.php");
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back().param("a"), "baiduPushBind");
    EXPECT_EQ(binds.back().param("app_id"), platform::PushClient::kServiceAppId);
    EXPECT_FALSE(binds.back().param("channel_id").empty());
}

// Each row sets BPushTag to a "before" value and answers a push-client method with an error code.
// A successful set_tag gives Push-able. A failed set_tag, a successful del_tag or a successful
// unbind gives Push-Disable. A failed del_tag or an unknown method leaves the tag as it was.
TEST_F(DispatchTest, TagAnswersSetThePushState) {
    struct Case {
        const char* method;
        std::int64_t code;
        const char* before;
        const char* after;
    };
    for (auto c : {Case{"set_tag", 0, "Push-Disable", "Push-able"}, Case{"set_tag", 3, "Push-able", "Push-Disable"},
                   Case{"del_tag", 0, "Push-able", "Push-Disable"}, Case{"del_tag", 5, "Push-able", "Push-able"},
                   Case{"unbind", 0, "Push-able", "Push-Disable"}, Case{"other", 0, "Push-able", "Push-able"}}) {
        AppConfig::sharedInstance().setValue(platform::Value(c.before), "BPushTag");
        platform::PushClient::shared().respond(c.method, {{"error_code", c.code}});
        EXPECT_EQ(*AppConfig::sharedInstance().valueForKey("BPushTag"), platform::Value(c.after))
            << c.method << " " << c.code;
    }
}

// Inbound addresses go to the client that owns them. A QQ address goes to the QQ sign-in client,
// Weibo answers post an auth notification and store credentials, and WeChat answers post or toast
// by kind and code. An address no client claims returns false and goes to the sharing kit, never
// to the router.
TEST_F(DispatchTest, InboundAddressesReachTheRightClient) {
    auto keys = AppKeys::load();
    auto& kit = platform::SharingKit::shared();
    kit.connectSinaWeibo(keys.weiboAppKey, keys.weiboAppSecret, keys.weiboRedirectUri, "WeiboSDK");
    kit.connectWeChat(keys.weChatAppId, "WXApi");
    auto qq = platform::QQSignInClient::create(keys.qqAppId, {});

    EXPECT_TRUE(delegate->openURL("tencent" + keys.qqAppId + "://qzapp/mqzone/0", "com.tencent.mqq"));
    EXPECT_EQ(platform::QQSignInClient::handledURLs().size(), 1u);

    auto& weibo = platform::WeiboClient::shared();
    platform::WeiboResponse signIn;
    signIn.userID = "5000000001";
    signIn.accessToken = "wb-token";
    signIn.expirationDate = platform::Date{2e9};
    // SSO_From marks which screen started the sign-in, and the delegate's handling depends on it.
    signIn.requestUserInfo = {{"SSO_From", "LoginViewController"}};
    EXPECT_TRUE(delegate->openURL(weibo.answer(signIn), "com.sina.weibo"));
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted("kNotificationSinaWeiboAuthComplete"), 1u);
    EXPECT_TRUE(UserModel::readWeiboInfoPlist());
    EXPECT_EQ(kit.calls().back().method, "setCredential");
    EXPECT_EQ(kit.calls().back().args[2], "<token>");

    // The stored info is removed first, so reading it again proves the second answer stored it
    // anew.
    UserModel::removeWeiboInfoPlist();
    signIn.requestUserInfo = {{"SSO_From", "ShareSettingsViewController"}};
    delegate->openURL(weibo.answer(signIn), "com.sina.weibo");
    EXPECT_TRUE(UserModel::readWeiboInfoPlist());
    // Coming from the sharing settings stores the authorisation but makes no further setCredential
    // call, so the count stays at one.
    EXPECT_EQ(std::count_if(kit.calls().begin(), kit.calls().end(),
                            [](const auto& c) { return c.method == "setCredential"; }),
              1) << "the sharing settings only store the authorisation";
    // A failed answer still posts the completion notification, raising the count to 2.
    signIn.statusCode = -1;
    delegate->openURL(weibo.answer(signIn), "com.sina.weibo");
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted("kNotificationSinaWeiboAuthComplete"), 2u);

    auto& wechat = platform::WeChatClient::shared();
    EXPECT_TRUE(delegate->openURL(wechat.answer({platform::WeChatResponse::Kind::Auth, 0, "CODE", "S"}), "com.tencent.xin"));
    auto posted = platform::NotificationCenter::defaultCenter().history().back();
    EXPECT_EQ(posted.name, "notificationWeixinAuthResponse");
    EXPECT_EQ(*platform::find(posted.userInfo, "code"), platform::Value("CODE"));
    // A failed authorisation (-4) shows a toast instead of posting a code.
    delegate->openURL(wechat.answer({platform::WeChatResponse::Kind::Auth, -4, "", ""}), "com.tencent.xin");
    ASSERT_TRUE(platform::ui::Toast::latest());
    EXPECT_EQ(platform::ui::Toast::latest()->detailsLabelText, "授权失败:(");
    // A cancelled share (-2) posts the share notification with the cancel text.
    delegate->openURL(wechat.answer({platform::WeChatResponse::Kind::Share, -2, "", ""}), "com.tencent.xin");
    posted = platform::NotificationCenter::defaultCenter().history().back();
    EXPECT_EQ(posted.name, "notificationWeixinResponse");
    EXPECT_EQ(*platform::find(posted.userInfo, "text"), platform::Value("发送取消：）"));

    EXPECT_FALSE(delegate->openURL("zvno://video/15", "com.example"));
    EXPECT_EQ(kit.calls().back().method, "handleOpenURL");
    EXPECT_EQ(kit.calls().back().args[0], "zvno://video/15");
    EXPECT_TRUE(platform::Router::shared().routedURLs().empty()) << "inbound addresses are never routed";
}

// Launch options carrying both a local and a remote notification are replayed in that order
// through the router, with the zvno scheme added. Both pages open, and no alert appears even when
// the app is Active.
TEST_F(DispatchTest, ALaunchingNotificationIsReplayedAtStartUpAndOpensItsPage) {
    // Launched into the foreground too: while launching nothing asks first.
    for (auto state : {ApplicationState::Inactive, ApplicationState::Active}) {
        SCOPED_TRACE(state == ApplicationState::Active ? "active" : "inactive");
        nav->popToRootViewController(false);
        platform::ui::Application::shared().setState(state);
        matchReply = R"({"status":"200","data":{"id":"77","match_status":-1}})";
        platform::Dictionary local{{"userInfo", Dictionary{{"url", "match/77"}, {"aps", "A VS B"}}}};
        auto launched = std::make_shared<AppDelegate>();
        platform::PushClient::shared().setDelegate({});
        // Routed URLs pile up across rounds, so only entries after this count belong to this
        // launch. The min guards the slice if the list were shorter.
        const auto routedBefore = platform::Router::shared().routedURLs().size();
        launched->didFinishLaunchingWithOptions({{AppDelegate::kLaunchLocalNotification, local},
                                                 {AppDelegate::kLaunchRemoteNotification, pushPayload("video/15")}});
        // Launching registers exactly the match and video patterns.
        EXPECT_EQ(platform::Router::shared().patterns(),
                  (std::vector<std::string>{"/match/:matchID", "/video/:videoID"}));
        const auto& routed = platform::Router::shared().routedURLs();
        ASSERT_EQ(std::vector<std::string>(routed.begin() + long(std::min(routedBefore, routed.size())), routed.end()),
                  (std::vector<std::string>{"zvno://match/77", "zvno://video/15"}));
        // Home plus the two replayed pages.
        waitFor([&] { return nav->viewControllers().size() == 3; });
        platform::RunLoop::main().advance(1);
        EXPECT_TRUE(AlertView::shownHistory().empty());
        std::set<std::string> opened;
        for (auto& vc : nav->viewControllers()) {
            if (auto page = std::dynamic_pointer_cast<VideoDetailPage>(vc))
                opened.insert(page->video_id + "|" + page->match_id);
        }
        // Keys are video_id|match_id: the match page has no video id and the video page no match
        // id.
        EXPECT_EQ(opened, (std::set<std::string>{"|77", "15|"}));
    }
}

// Reminders as the phone delivers them: one due while the app runs in front
// asks at its fire date on the clock; one that came due before the launch
// waits in the notification centre, and a tap there opens its page at once.
TEST_F(DispatchTest, AReminderAsksWhenItComesDueAndOneFromBeforeTheLaunchOpensFromTheCentre) {
    auto& center = platform::LocalNotifications::shared();
    // The fire date is relative to the run loop's clock. alertBody differs from the aps string so
    // the alert can be seen to take its message from aps.
    auto reminder = [](double in, const std::string& id) {
        platform::LocalNotification n;
        n.fireDate = platform::Date{platform::RunLoop::main().now() + in};
        n.alertBody = "AVSB的比赛将于10分钟后开赛";
        n.userInfo = {{"url", "match/" + id}, {"aps", "AVSB的比赛将要开赛"}, {"match_id", id}};
        return n;
    };
    center.schedule(reminder(60, "76"));
    platform::RunLoop::main().advance(61);

    setActive(true);
    delegate->didFinishLaunchingWithOptions({});
    settle();
    EXPECT_TRUE(AlertView::shownHistory().empty()) << "what came due before is not shown by itself";
    ASSERT_EQ(center.delivered().size(), 1u);

    center.schedule(reminder(600, "77"));
    // 599 units is one short of the 600-unit fire date, so no alert yet; the next single step
    // reaches it.
    platform::RunLoop::main().advance(599);
    EXPECT_TRUE(AlertView::shownHistory().empty());
    platform::RunLoop::main().advance(1);
    auto alert = AlertView::latest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "比赛提醒");
    EXPECT_EQ(alert->message, "AVSB的比赛将要开赛");
    alert->pressButton("知道了");
    EXPECT_EQ(center.delivered().size(), 1u) << "the app in front took it; the centre keeps only the old one";

    matchReply = R"({"status":"200","data":{"id":"76","match_status":-1}})";
    // Index 0 is the reminder for match 76, which came due before the launch.
    ASSERT_TRUE(center.openDelivered(0));
    settle();
    EXPECT_EQ(AlertView::shownHistory().size(), 1u) << "a tap in the centre opens without asking";
    ASSERT_TRUE(routedPage());
    EXPECT_EQ(routedPage()->match_id, "76");
    EXPECT_TRUE(center.delivered().empty());
}
