/*
 * Tests the sign-in and registration screen: the field checks, switching between the sign-in and
 * registration pages, and the e-mail, QQ, Weibo and WeChat sign-in paths. The fixture points the
 * app, WeChat and Weibo base URLs at one scripted origin. Its /index.php handler answers by the
 * "a" parameter from reply strings that each test may reassign before it sets off the next
 * request. SetUp presents the screen over a fresh root controller and makes the table build its
 * first three cells, so the text fields exist before any test types into them. Tests then check
 * the recorded requests, the toasts and hub label shown, the login state, and whether the screen
 * is still presented.
 */
#include <gtest/gtest.h>

#include "core/store/AppConfig.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "screens/WebViewController.hpp"
#include "screens/account/LoginFieldChecks.hpp"
#include "screens/account/LoginViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::ui::IndexPath;
using platform::ui::Toast;
using testsupport::RecordedRequest;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {

// A successful user reply with every user field given as a string. It serves both the userInfo
// reload and loginForOther, so either path can end with a signed-in user.
constexpr const char* kUserJson =
    R"({"status":"200","data":{"uid":"800001","nickname":"扎沃球迷","level":"1","avatar":"http://127.0.0.1/a.png","credits":"1","checkin":"1"}})";

// Checks every toast and every text each one has shown, not only its current text, so a message
// that a later one replaced still counts. Returns false when no toast exists.
bool toastSaid(const std::string& text) {
    for (const auto& t : Toast::all()) {
        for (const auto& said : t->textHistory()) {
            if (said == text) return true;
        }
    }
    return false;
}

// Holds the scripted origin, the mutable replies and the presented screen that every TEST_F here
// shares.
class LoginViewControllerTest : public testsupport::AppHomeTest {
protected:
    // Base URLs and scenes are set before showLoginViewControllerFromViewController runs. settle()
    // then lets the presentation take effect before presentedLogin() looks for the controller, and
    // ASSERT_TRUE stops the test early if it is missing.
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        env().weChatApiBaseUrl = origin.baseUrl();
        env().weiboApiBaseUrl = origin.baseUrl();
        LoginViewController::registerScene(Tools::mainStoryboard());
        WebViewController::registerScene(Tools::mainStoryboard());
        origin.on("POST", "/index.php", [this](const RecordedRequest& r) { return api(r); });
        origin.on("GET", "/index.php", [this](const RecordedRequest& r) { return api(r); });
        window = platform::ui::Application::shared().ensureKeyWindow();
        root = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(root);
        Tools::showLoginViewControllerFromViewController(root);
        settle();
        login = presentedLogin();
        ASSERT_TRUE(login);
        login->loadViewIfNeeded();
        // Asking for the row count and then cells 0 to 2 makes the table create the three sign-in
        // rows that the field accessors read from.
        login->tableView()->numberOfRows(0);
        for (long row = 0; row < 3; ++row) login->tableView()->cellForRow(IndexPath{0, row});
    }

    // Reads the reply members when each request arrives, so a reply reassigned mid-test applies to
    // the next request. Any other action gets an empty success.
    ScriptedResponse api(const RecordedRequest& r) {
        auto a = r.param("a");
        if (a == "userInfo") return ScriptedResponse::json(userInfoReply);
        if (a == "login") return ScriptedResponse::json(loginReply);
        if (a == "register") return ScriptedResponse::json(registerReply);
        if (a == "loginForOther") return ScriptedResponse::json(otherReply);
        return ScriptedResponse::json(R"({"status":"200","data":""})");
    }

    // Returns null when nothing is presented, when the presented controller is not a navigation
    // controller, or when its top is not a LoginViewController. Tests read null as "the screen was
    // dismissed".
    std::shared_ptr<LoginViewController> presentedLogin() {
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(root->presentedViewController());
        return nav ? std::dynamic_pointer_cast<LoginViewController>(nav->topViewController()) : nullptr;
    }
    void settle() { platform::RunLoop::main().advance(1); }
    // Until every request the screen made has been answered.
    void waitForReplies() {
        // Waits until the activity count is back to zero, then steps the run loop once so the
        // handlers queued for those replies run before the test asserts.
        waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
        settle();
    }
    // Keeps only the /index.php requests whose "a" matches, in the order they were recorded, so
    // sent[1] is the second such request.
    std::vector<RecordedRequest> actions(const std::string& action) {
        std::vector<RecordedRequest> out;
        for (auto& r : origin.requestsTo("/index.php")) {
            if (r.param("a") == action) out.push_back(r);
        }
        return out;
    }
    // "isVerify" = YES, as the sales-mode query leaves it.
    static void fullSalesMode();
    // Sets the text directly, with no keyboard events. An ASSERT failure here returns only from
    // this helper, not from the calling test.
    void type(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text) {
        ASSERT_TRUE(field);
        field->setText(text);
    }

    ScriptedOrigin origin;
    std::string userInfoReply = kUserJson;
    std::string loginReply = R"({"status":"200","data":"登录成功"})";
    std::string registerReply = R"({"status":"200","data":"注册成功"})";
    std::string otherReply = kUserJson;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
    std::shared_ptr<LoginViewController> login;
};

// Writes into the shared AppConfig. Only screens whose view loads afterwards see the flag, as the
// QQ and WeChat test shows.
void LoginViewControllerTest::fullSalesMode() {
    platform::Value yes(true);
    AppConfig::sharedInstance().setValue(std::move(yes), "isVerify");
}

}  // namespace

// Every case is checked against both predicates: one for whether a sign-in account is accepted and
// one for whether a registration e-mail is found.
TEST(LoginFieldChecksTest, AccountAndRegistrationChecksFollowUnicodeWordBoundaries) {
    struct Case {
        const char* text;
        bool signIn;    // accepted as a sign-in account
        bool register_; // accepted as a registration e-mail
    };
    for (auto c : {Case{"demo@example.com", true, true},
                   Case{"my mail is demo@example.com, thanks", true, true},
                   Case{"800001", true, false},
                   Case{"abc 123", true, false},
                   Case{"abc", false, false},
                   Case{"账号123", false, false},
                   Case{"账号 123", true, false},
                   Case{"邮箱demo@example.com", false, false},
                   Case{"demo@example", false, false},
                   Case{"", false, false}}) {
        EXPECT_EQ(LoginFieldChecks::isSignInAccount(c.text), c.signIn) << c.text;
        EXPECT_EQ(LoginFieldChecks::containsEmail(c.text), c.register_) << c.text;
    }

    struct Reg {
        const char* password;
        const char* nickname;
        std::optional<std::string> failure;
    };
    const std::string a26(26, 'a'), a27(27, 'a');
    // With nullopt the registration is accepted. Six CJK characters pass the password minimum. The
    // two-character "球迷" passes where the two-letter "ab" is too short, so the nickname length is
    // not a plain character count. A nickname of 26 'a's passes and 27 fails. With both password
    // and nickname empty, the password message wins.
    for (const auto& r : {Reg{"123456", "abc", std::nullopt}, Reg{"12345", "abc", "密码不能少于6位数"},
                          Reg{"密码密码密码", "abc", std::nullopt}, Reg{"123456", "ab", "昵称太短啦"},
                          Reg{"123456", "球迷", std::nullopt}, Reg{"123456", a26.c_str(), std::nullopt},
                          Reg{"123456", a27.c_str(), "昵称太长啦"}, Reg{"", "", "密码不能少于6位数"}}) {
        EXPECT_EQ(LoginFieldChecks::registrationFailure("a@b.cn", r.password, r.nickname), r.failure)
            << r.password << " / " << r.nickname;
    }
    // A bad e-mail is reported even when the password and nickname are valid.
    EXPECT_EQ(LoginFieldChecks::registrationFailure("800001", "123456", "abc"), "邮箱输入有误");
}

TEST_F(LoginViewControllerTest, OpensOnTheSignInPageAndSwitchesToRegistrationAndBack) {
    EXPECT_EQ(login->type(), ScreenTypeSignIn);
    EXPECT_EQ(login->titleView()->text, "登录");
    EXPECT_EQ(login->emailField()->placeholder, "请输入邮箱、扎沃号");
    EXPECT_TRUE(login->passwdField()->secureTextEntry);
    EXPECT_EQ(login->confirmButton()->currentTitle(), "登录");
    // Both read on the white form: the confirm button's white title on a
    // face of its own, the switch's title in a colour.
    auto red = platform::ui::Color::rgb255(0xef, 0x0d, 0x00);
    EXPECT_EQ(login->confirmButton()->backgroundColor, red);
    EXPECT_EQ(login->confirmButton()->currentTitleColor(), platform::ui::Color::white());
    EXPECT_EQ(login->switchButton()->currentTitleColor(), red);

    // The row count changes to 4 at once. Placeholders and titles are read only after
    // kPageSwitchReloadDelay has passed and the cells are fetched again, because the cell reload
    // waits for that delay.
    ASSERT_TRUE(login->switchButton()->tap());
    EXPECT_EQ(login->tableView()->numberOfRows(0), 4);
    EXPECT_EQ(login->switchButton()->currentTitle(), "有账户？登录");
    platform::RunLoop::main().advance(LoginViewController::kPageSwitchReloadDelay);
    for (long row = 0; row < 4; ++row) login->tableView()->cellForRow(IndexPath{0, row});
    EXPECT_EQ(login->emailField()->placeholder, "请输入邮箱");
    EXPECT_EQ(login->nickNameField()->placeholder, "请输入昵称");
    EXPECT_EQ(login->confirmButton()->currentTitle(), "注册");
    // The view tagged 103 is visible on the fourth registration row and hidden on the last sign-in
    // row.
    EXPECT_FALSE(login->tableView()->cellForRow(IndexPath{0, 3})->viewWithTag(103)->hidden);

    ASSERT_TRUE(login->switchButton()->tap());
    platform::RunLoop::main().advance(LoginViewController::kPageSwitchReloadDelay);
    EXPECT_EQ(login->tableView()->numberOfRows(0), 3);
    EXPECT_EQ(login->switchButton()->currentTitle(), "注册新账户");
    EXPECT_TRUE(login->tableView()->cellForRow(IndexPath{0, 2})->viewWithTag(103)->hidden);
}

// What the user typed stays in its own input, whichever row object shows
// it after the page switches, and the password never shows in clear.
TEST_F(LoginViewControllerTest, TypedTextStaysInItsOwnInputAcrossPageSwitches) {
    // Looks the input up by tag 201 in whatever cell sits at the row, so the checks follow the
    // row's text rather than one cell object.
    const auto shownField = [this](long row) {
        auto cell = login->tableView()->cellForRow(IndexPath{0, row});
        return cell ? std::dynamic_pointer_cast<platform::ui::TextField>(cell->viewWithTag(201)) : nullptr;
    };
    // reloadIfNeeded after the delay makes the cells show the new page before they are read.
    const auto switchPage = [this] {
        ASSERT_TRUE(login->switchButton()->tap());
        platform::RunLoop::main().advance(LoginViewController::kPageSwitchReloadDelay);
        login->tableView()->reloadIfNeeded();
    };
    type(shownField(0), "demo@example.com");
    type(shownField(1), "secret1");

    switchPage();
    ASSERT_TRUE(shownField(2));
    EXPECT_EQ(shownField(0)->text(), "demo@example.com");
    EXPECT_EQ(shownField(1)->text(), "secret1");
    EXPECT_TRUE(shownField(1)->secureTextEntry);
    EXPECT_EQ(shownField(2)->text(), "");
    EXPECT_FALSE(shownField(2)->secureTextEntry);
    type(shownField(2), "新球迷");

    switchPage();
    EXPECT_EQ(shownField(0)->text(), "demo@example.com");
    EXPECT_FALSE(shownField(0)->secureTextEntry);
    EXPECT_EQ(shownField(1)->text(), "secret1");
    EXPECT_TRUE(shownField(1)->secureTextEntry);

    switchPage();
    EXPECT_EQ(shownField(2)->text(), "新球迷") << "the nickname is kept too";

    // After the fourth switch the screen is back on sign-in, and the login request still carries
    // the e-mail typed at the start.
    switchPage();
    login->loginOrRegist();
    waitForReplies();
    auto sent = actions("login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("email"), "demo@example.com");
}

// The screen that is already loaded keeps QQ and WeChat hidden. Only a controller whose view loads
// after fullSalesMode() shows them.
TEST_F(LoginViewControllerTest, QQAndWeChatAreOfferedOnlyInTheFullSalesMode) {
    EXPECT_TRUE(login->QQButton()->hidden);
    EXPECT_TRUE(login->wxButton()->hidden);
    EXPECT_FALSE(login->sinaButton()->hidden);
    fullSalesMode();
    auto second = std::make_shared<LoginViewController>();
    second->loadViewIfNeeded();
    EXPECT_FALSE(second->QQButton()->hidden);
    EXPECT_FALSE(second->wxButton()->hidden);
}

TEST_F(LoginViewControllerTest, SignInSendsThePasswordsMD5AndReloadsTheUserThenCloses) {
    type(login->emailField(), "demo@example.com");
    type(login->passwdField(), "123456");
    // The tap starts the login request. waitForReplies covers it and the userInfo reload that
    // follows.
    ASSERT_TRUE(login->confirmButton()->tap());
    waitForReplies();
    auto sent = actions("login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("email"), "demo@example.com");
    // The password goes out as a 32-hex-digit digest, not as typed. Registration sends it as
    // typed.
    EXPECT_EQ(sent[0].param("pwd"), "e10adc3949ba59abbe56e057f20f883e");
    EXPECT_EQ(actions("userInfo").size(), 1u);
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_FALSE(presentedLogin()) << "the screen is dismissed";
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted(UserModel::kLoginStateNotification), 1u);
    EXPECT_FALSE(AppConfig::sharedInstance().valueForKey("sessionCookies")) << "sign-in does not save cookies";
}

// Each step calls login() directly and reuses what the fields already hold.
TEST_F(LoginViewControllerTest, SignInFailuresShowTheirMessageAndKeepTheScreen) {
    // "abc" fails the local check, so a toast shows and no request is made.
    type(login->emailField(), "abc");
    login->login();
    EXPECT_TRUE(toastSaid("邮箱输入有误"));
    EXPECT_TRUE(actions("login").empty());

    // A non-200 status shows the reply's data text as a toast, and the screen stays open.
    loginReply = R"({"status":"201","data":"密码错误"})";
    type(login->emailField(), "800001");
    login->login();
    waitForReplies();
    EXPECT_TRUE(toastSaid("密码错误"));
    EXPECT_TRUE(presentedLogin());

    // A failed reload leaves the screen open and says nothing more.
    loginReply = R"({"status":"200","data":""})";
    userInfoReply = R"({"status":"500","data":"busy"})";
    login->login();
    waitForReplies();
    EXPECT_TRUE(presentedLogin());
    EXPECT_FALSE(Tools::isLogin());
}

// changePageToType is called directly, so the same delay and cell creation as a tap are needed
// before the registration fields exist.
TEST_F(LoginViewControllerTest, RegistrationSendsThePasswordAsTypedAndEndsSignedIn) {
    login->changePageToType(login->switchButton());
    platform::RunLoop::main().advance(LoginViewController::kPageSwitchReloadDelay);
    for (long row = 0; row < 4; ++row) login->tableView()->cellForRow(IndexPath{0, row});
    type(login->emailField(), "new@example.com");
    type(login->passwdField(), "secret1");
    type(login->nickNameField(), "ab");
    login->loginOrRegist();
    // The short nickname is refused locally. This is why only two register requests are recorded
    // below.
    EXPECT_TRUE(toastSaid("昵称太短啦"));

    registerReply = R"({"status":"201","data":"邮箱已被注册"})";
    type(login->nickNameField(), "新球迷");
    login->loginOrRegist();
    waitForReplies();
    // A refused registration shows the server's text with "：(" added.
    EXPECT_TRUE(toastSaid("邮箱已被注册：("));

    registerReply = R"({"status":"200","data":"注册成功"})";
    login->loginOrRegist();
    waitForReplies();
    auto sent = actions("register");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].param("pwd"), "secret1");
    EXPECT_EQ(sent[1].param("nickname"), "新球迷");
    // The successful registration ends with the page back on sign-in, a login-state notification
    // carrying "login", and saved session cookies, which e-mail sign-in never saves.
    EXPECT_EQ(login->type(), ScreenTypeSignIn) << "switched back while the reload ran";
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_FALSE(presentedLogin());
    auto history = platform::NotificationCenter::defaultCenter().history();
    bool withLogin = false;
    for (auto& n : history) {
        if (n.name == UserModel::kLoginStateNotification && platform::find(n.userInfo, "login")) withLogin = true;
    }
    EXPECT_TRUE(withLogin);
    EXPECT_TRUE(AppConfig::sharedInstance().valueForKey("sessionCookies"));
}

// Each attempt calls qqLogin() first and then drives the client object the screen holds.
TEST_F(LoginViewControllerTest, QQSignInPathsEndAsTheUserAndQQSay) {
    auto qq = login->qqClient();
    ASSERT_TRUE(qq);
    // Cancelled: nothing shown. Failed or no network: "登录失败".
    login->qqLogin();
    // A cancelled login shows nothing. A network failure shows the generic failure toast.
    qq->failLogin(true);
    EXPECT_TRUE(Toast::all().empty());
    login->qqLogin();
    qq->failNoNetwork();
    EXPECT_TRUE(toastSaid("登录失败"));
    // A user-info reply without a nickname.
    login->qqLogin();
    qq->finishLogin("qq-token", "QQOPENID", platform::Date{2e9});
    EXPECT_EQ(qq->userInfoRequests(), 1);
    // A user-info reply without a nickname gives its own message. The 22 requested permissions are
    // checked here too.
    qq->answerUserInfo(nlohmann::json{{"ret", 100030}});
    EXPECT_TRUE(toastSaid("获取用户信息失败"));
    EXPECT_EQ(qq->permissions().size(), 22u);

    login->qqLogin();
    qq->finishLogin("qq-token", "QQOPENID", platform::Date{2e9});
    qq->answerUserInfo(nlohmann::json{{"nickname", "企鹅"}, {"figureurl_qq_2", "http://127.0.0.1/q.png"}});
    waitForReplies();
    auto sent = actions("loginForOther");
    ASSERT_EQ(sent.size(), 1u);
    // QQ sign-in goes out as loginForOther with from "4", the open id as id, and figureurl_qq_2 as
    // avatar. The QQ info is then stored.
    EXPECT_EQ(sent[0].param("from"), "4");
    EXPECT_EQ(sent[0].param("id"), "QQOPENID");
    EXPECT_EQ(sent[0].param("avatar"), "http://127.0.0.1/q.png");
    EXPECT_TRUE(UserModel::readTencentInfoPlist());
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_TRUE(toastSaid("成功登录"));
    EXPECT_FALSE(presentedLogin());
}

TEST_F(LoginViewControllerTest, WeiboSignInAsksForTheUserAndReportsItsErrors) {
    // Posts the Weibo completion notification with the given SSO_From. Only "LoginViewController"
    // makes the screen ask for the user.
    auto authorize = [&](const std::string& from) {
        platform::Dictionary response{{"userID", "5000000001"},
                                      {"accessToken", "wb-token"},
                                      {"expirationDate", platform::Date{2e9}},
                                      {"requestUserInfo", platform::Dictionary{{"SSO_From", from}}}};
        platform::NotificationCenter::defaultCenter().post(LoginViewController::kWeiboAuthCompleteNotification,
                                                           nullptr, {{"response", response}, {"status", "success"}});
    };
    login->sinaLogin();
    ASSERT_EQ(platform::WeiboClient::shared().authorizeRequests().size(), 1u);
    EXPECT_EQ(platform::WeiboClient::shared().authorizeRequests()[0].scope, "all");

    authorize("ShareSettingsViewController");
    EXPECT_TRUE(platform::WeiboClient::shared().requests().empty()) << "the sharing settings' authorisation";

    struct Case {
        ScriptedResponse reply;
        std::string shown;
    };
    // An API error JSON shows its code and message, a non-JSON 502 shows the plain failure, and a
    // non-string screen_name shows "登录失败:( ". None of these sends loginForOther.
    std::vector<Case> cases{
        {ScriptedResponse::json(R"({"error":"User does not exists!","error_code":20003})", 400),
         "登录失败！20003 - User does not exists!"},
        {ScriptedResponse::text("<html>busy</html>", "text/html", 502), "登录失败"},
        {ScriptedResponse::json(R"({"idstr":"5000000001","screen_name":7})"), "登录失败:( "},
    };
    for (auto& c : cases) {
        // The route is registered again before each authorisation, so each case's reply answers
        // its own request.
        origin.on("GET", "/2/users/show.json", c.reply);
        authorize("LoginViewController");
        waitForReplies();
        EXPECT_EQ(login->hubView()->labelText, c.shown);
    }
    EXPECT_TRUE(actions("loginForOther").empty());

    origin.on("GET", "/2/users/show.json",
              ScriptedResponse::json(
                  R"({"idstr":"5000000001","screen_name":"微博看球","profile_image_url":"http://127.0.0.1/w.png"})"));
    authorize("LoginViewController");
    waitForReplies();
    auto asked = origin.requestsTo("/2/users/show.json").back();
    EXPECT_EQ(asked.param("uid"), "5000000001");
    EXPECT_EQ(asked.param("access_token"), "wb-token");
    auto sent = actions("loginForOther");
    ASSERT_EQ(sent.size(), 1u);
    // Weibo sign-in uses from "2". The user request carries the uid and the access token from the
    // notification.
    EXPECT_EQ(sent[0].param("from"), "2");
    EXPECT_EQ(sent[0].param("id"), "5000000001");
    EXPECT_EQ(sent[0].param("nickname"), "微博看球");
    EXPECT_TRUE(UserModel::readWeiboInfoPlist());
    EXPECT_TRUE(Tools::isLogin());
}

TEST_F(LoginViewControllerTest, WeiboRequestWithNoServerShowsTheTransportError) {
    // A port with no server makes the user request fail in transport. rfind(prefix, 0) == 0 checks
    // only that the label starts with the failure text and that code.
    env().weiboApiBaseUrl = "http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/";
    platform::Dictionary response{{"userID", "1"},
                                  {"accessToken", "t"},
                                  {"requestUserInfo", platform::Dictionary{{"SSO_From", "LoginViewController"}}}};
    platform::NotificationCenter::defaultCenter().post(LoginViewController::kWeiboAuthCompleteNotification, nullptr,
                                                       {{"response", response}});
    waitForReplies();
    EXPECT_EQ(login->hubView()->labelText.rfind("登录失败！-1004 - ", 0), 0u) << login->hubView()->labelText;
}

TEST_F(LoginViewControllerTest, WeChatSignInExchangesTheCodeAndDropsForeignAnswers) {
    auto& wechat = platform::WeChatClient::shared();
    // Without the app installed, wxLogin asks for nothing and shows nothing.
    wechat.setWXAppInstalled(false);
    login->wxLogin();
    EXPECT_TRUE(wechat.authRequests().empty());
    EXPECT_TRUE(Toast::all().empty());

    wechat.setWXAppInstalled(true);
    login->wxLogin();
    login->wxLogin();
    ASSERT_EQ(wechat.authRequests().size(), 2u);
    EXPECT_EQ(wechat.authRequests()[0].scope, "snsapi_userinfo");
    // Each wxLogin makes a new state. Below, an answer carrying the earlier request's state, or an
    // unknown state, causes no token request.
    EXPECT_NE(wechat.authRequests()[0].state, wechat.authRequests()[1].state) << "a fresh state each time";
    auto answer = [&](const std::string& code, const std::string& state) {
        platform::NotificationCenter::defaultCenter().post(LoginViewController::kWeChatAuthResponseNotification,
                                                           nullptr, {{"code", code}, {"state", state}});
    };
    answer("CODE", wechat.authRequests()[0].state);
    answer("CODE", "123");
    EXPECT_TRUE(origin.requestsTo("/sns/oauth2/access_token").empty()) << "answers to other requests are dropped";

    origin.on("GET", "/sns/oauth2/access_token",
              ScriptedResponse::text(R"({"errcode":40029,"errmsg":"invalid code"})"));
    // An errcode reply shows its errmsg. Sending the same accepted state again makes no second
    // token request, so each state is taken only once.
    answer("CODE", wechat.authRequests()[1].state);
    waitForReplies();
    EXPECT_EQ(login->hubView()->labelText, "invalid code");
    answer("CODE", wechat.authRequests()[1].state);  // the same answer again
    waitForReplies();
    EXPECT_EQ(origin.requestsTo("/sns/oauth2/access_token").size(), 1u) << "a replayed answer is refused";
    EXPECT_TRUE(origin.requestsTo("/sns/userinfo").empty());
    auto tokenAsk = origin.requestsTo("/sns/oauth2/access_token").at(0);
    EXPECT_EQ(tokenAsk.param("secret"), "fedcba9876543210fedcba9876543210") << "the secret of keys.plist";
    EXPECT_EQ(tokenAsk.param("grant_type"), "authorization_code");

    // A token reply that is not JSON shows the plain failure.
    origin.on("GET", "/sns/oauth2/access_token", ScriptedResponse::text("not json at all"));
    login->wxLogin();
    answer("CODE", wechat.authRequests().back().state);
    waitForReplies();
    EXPECT_EQ(login->hubView()->labelText, "登录失败");

    origin.on("GET", "/sns/oauth2/access_token",
              ScriptedResponse::text(R"({"access_token":"WXTOKEN","openid":"OPENID"})"));
    origin.on("GET", "/sns/userinfo",
              ScriptedResponse::text(R"({"openid":"OPENID","nickname":"微信球迷","headimgurl":"http://127.0.0.1/x.png"})"));
    login->wxLogin();
    // stderr is captured to check that the plain-text WeChat replies are not logged as failed
    // requests.
    testing::internal::CaptureStderr();
    answer("CODE", wechat.authRequests().back().state);
    waitForReplies();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("/sns/"), std::string::npos) << "WeChat's plain-text replies are no failures: " << log;
    auto userAsk = origin.requestsTo("/sns/userinfo").at(0);
    EXPECT_EQ(userAsk.param("access_token"), "WXTOKEN");
    EXPECT_EQ(userAsk.param("openid"), "OPENID");
    auto sent = actions("loginForOther");
    ASSERT_EQ(sent.size(), 1u);
    // WeChat sign-in uses from "5" with the openid and headimgurl, and stores no WeChat info.
    EXPECT_EQ(sent[0].param("from"), "5");
    EXPECT_EQ(sent[0].param("id"), "OPENID");
    EXPECT_EQ(sent[0].param("avatar"), "http://127.0.0.1/x.png");
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_FALSE(UserModel::readWeChatInfoPlist()) << "nothing of WeChat is stored";
}

TEST_F(LoginViewControllerTest, ProductSignInRefusalsAndUsersLackingFieldsLeaveTheUserSignedOut) {
    origin.on("GET", "/sns/oauth2/access_token", ScriptedResponse::text(R"({"access_token":"T","openid":"O"})"));
    // Sets the userinfo reply, starts wxLogin, answers with the latest state and waits. The token
    // route stays fixed for the whole test.
    auto signInThroughWeChat = [&](const std::string& userReply) {
        origin.on("GET", "/sns/userinfo", ScriptedResponse::text(userReply));
        login->wxLogin();
        platform::NotificationCenter::defaultCenter().post(
            LoginViewController::kWeChatAuthResponseNotification, nullptr,
            {{"code", "C"}, {"state", platform::WeChatClient::shared().authRequests().back().state}});
        waitForReplies();
    };
    // Without a nickname, nothing is sent to the server.
    signInThroughWeChat(R"({"openid":"O","headimgurl":"h"})");
    EXPECT_EQ(login->hubView()->labelText, "登录失败:( ") << "no nickname: nothing is sent";
    EXPECT_TRUE(actions("loginForOther").empty());

    struct Case {
        const char* reply;
        const char* shown;
    };
    // A 201 status shows its data with "：(". A numeric 200 status with string data, user data
    // without an avatar, and a null nickname all fail. A 500 status leaves the in-progress text
    // showing. Each case sends one loginForOther, five in all, and none signs in.
    for (auto c : {Case{R"({"status":"201","data":"账号被封禁"})", "账号被封禁：("},
                   Case{R"({"status":200,"data":"ok"})", "登录失败"},
                   Case{R"({"status":"200","data":{"uid":1,"nickname":"n"}})", "登录失败"},
                   Case{R"({"status":"200","data":{"uid":1,"nickname":null,"avatar":"a"}})", "登录失败"},
                   Case{R"({"status":"500","data":"x"})", "登录中......"}}) {
        otherReply = c.reply;
        signInThroughWeChat(R"({"openid":"O","nickname":"n","headimgurl":"h"})");
        EXPECT_EQ(login->hubView()->labelText, c.shown) << c.reply;
        EXPECT_DOUBLE_EQ(login->hubView()->hideDelay(), 1.0);
        EXPECT_FALSE(Tools::isLogin()) << c.reply;
        EXPECT_TRUE(presentedLogin()) << c.reply;
    }
    EXPECT_EQ(actions("loginForOther").size(), 5u);

    // Numbers where the user's fields are texts are taken as the e-mail path takes them.
    otherReply = R"({"status":200,"data":{"uid":800001,"nickname":"n","avatar":"a","level":3}})";
    signInThroughWeChat(R"({"openid":"O","nickname":"n","headimgurl":"h"})");
    EXPECT_EQ(login->hubView()->labelText, "成功登录");
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(UserModel::sharedUser().uid(), "800001");
    EXPECT_EQ(UserModel::sharedUser().level(), "3");
    settle();
    EXPECT_FALSE(presentedLogin());
}

// Closes the screen with a QQ login still open, releases every strong reference, and proves
// through the weak pointer that the controller is destroyed.
TEST_F(LoginViewControllerTest, CallbacksAfterTheScreenIsGoneAreDropped) {
    auto qq = login->qqClient();
    login->qqLogin();
    login->close();
    settle();
    EXPECT_FALSE(presentedLogin());
    root.reset();
    window->setRootViewController(nullptr);
    std::weak_ptr<LoginViewController> gone = login;
    login.reset();
    settle();
    EXPECT_TRUE(gone.expired());
    // Late QQ callbacks and a WeChat answer then reach no screen, so the origin records no request
    // at all.
    qq->finishLogin("t", "o", {});
    qq->answerUserInfo(nlohmann::json{{"nickname", "n"}});
    platform::NotificationCenter::defaultCenter().post(LoginViewController::kWeChatAuthResponseNotification, nullptr,
                                                       {{"code", "C"}, {"state", "S"}});
    EXPECT_TRUE(origin.requests().empty());
}
