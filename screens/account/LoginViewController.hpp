#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/store/UserModel.hpp"
#include "core/util/UniversalViewController.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/QQSignInClient.hpp"
#include "platform/services/WeiboClient.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Toast.hpp"
#include "screens/account/OpenPlatformClient.hpp"
#include "screens/account/SignInKeys.hpp"

namespace platform::ui {
class Storyboard;
}

// The modal sign-in screen: sign-in by e-mail or user number (page 6) and
// registration (page 7) in one form, and the outside sign-ins through QQ,
// Weibo and WeChat. Presented in a navigation stack of its own by
// Tools::showLoginViewControllerFromViewController. Main thread only.
class LoginViewController : public UniversalViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public platform::ui::TextFieldDelegate,
                            public platform::QQSessionDelegate,
                            public platform::WeiboHttpRequestDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "LoginViewController";

    // Form rows.
    static constexpr const char* kInputCellIdentifier = "InputCell";
    static constexpr const char* kConfirmCellIdentifier = "ConfirmCell";
    static constexpr double kInputRowHeight = 70;
    static constexpr double kConfirmRowHeight = 107;
    static constexpr int kInputFieldTag = 201;
    static constexpr int kConfirmButtonTag = 101;
    static constexpr int kRegisterNoteTag = 103;

    // Texts.
    static constexpr const char* kSignInTitle = "登录";
    static constexpr const char* kRegisterTitle = "注册";
    static constexpr const char* kAccountPlaceholder = "请输入邮箱、扎沃号";
    static constexpr const char* kEmailPlaceholder = "请输入邮箱";
    static constexpr const char* kPasswordPlaceholder = "请输入密码";
    static constexpr const char* kNicknamePlaceholder = "请输入昵称";
    static constexpr const char* kToSignInTitle = "有账户？登录";
    static constexpr const char* kToRegisterTitle = "注册新账户";
    // The confirm button's face and the page switch's text: the bars' red.
    static constexpr const char* kButtonColor = "ef0d00";
    static constexpr double kConfirmCornerRadius = 4;
    static constexpr const char* kRegisteringText = "注册中...";
    static constexpr const char* kFailureFormat = "%@：(";  // a server or transport message
    static constexpr const char* kSigningInText = "登录中...";
    static constexpr const char* kSignInFailedText = "登录失败";
    static constexpr const char* kUserInfoFailedText = "获取用户信息失败";
    static constexpr const char* kSignedInText = "成功登录";
    static constexpr const char* kPrivacyPage = "privacy";
    static constexpr const char* kSsoFromKey = "SSO_From";

    // Notifications from the application delegate.
    static constexpr const char* kWeiboAuthCompleteNotification = "kNotificationSinaWeiboAuthComplete";
    static constexpr const char* kWeChatAuthResponseNotification = "notificationWeixinAuthResponse";

    // "from" of "loginForOther".
    static constexpr const char* kLoginSourceWeibo = "2";
    static constexpr const char* kLoginSourceQQ = "4";
    static constexpr const char* kLoginSourceWeChat = "5";

    static constexpr double kToastDelay = 1.5;
    static constexpr double kShortToastDelay = 1.0;
    static constexpr double kPageSwitchReloadDelay = 0.3;
    static constexpr double kTurnDuration = 0.5;

    static const std::vector<std::string>& qqPermissions();
    static void registerScene(platform::ui::Storyboard& storyboard);

    // Where an outside sign-in stands. A callback that arrives in another
    // phase than the one it answers (late, or for a path given up) is stale
    // and dropped.
    enum class OutsidePhase {
        Idle,             // no outside sign-in running
        Authorizing,      // the outside application or page has the user
        FetchingUserInfo, // asking the outside service for the nickname and picture
        SigningIn,        // "loginForOther" sent
    };

    using UserListBlock = std::function<void(const std::vector<std::shared_ptr<UserModel>>&)>;

    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::Label>& titleView() const { return titleView_; }
    const std::shared_ptr<platform::ui::TextField>& emailField() const { return emailField_; }
    const std::shared_ptr<platform::ui::TextField>& passwdField() const { return passwdField_; }
    const std::shared_ptr<platform::ui::TextField>& nickNameField() const { return nickNameField_; }
    const std::shared_ptr<platform::ui::Button>& switchButton() const { return switchButton_; }
    const std::shared_ptr<platform::ui::Button>& changeBtn() const { return changeBtn_; }
    const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<platform::ui::Button>& privacyButton() const { return privacyButton_; }
    const std::shared_ptr<platform::ui::Button>& QQButton() const { return qqButton_; }
    const std::shared_ptr<platform::ui::Button>& wxButton() const { return wxButton_; }
    const std::shared_ptr<platform::ui::Button>& sinaButton() const { return sinaButton_; }
    // The confirm row's button, once the row has been built.
    std::shared_ptr<platform::ui::Button> confirmButton();
    const std::shared_ptr<platform::ui::Toast>& hubView() const { return hubView_; }
    const std::shared_ptr<platform::QQSignInClient>& qqClient() const { return qqClient_; }
    OutsidePhase outsidePhase() const { return phase_; }

    // Actions.
    void loginOrRegist();
    void changePageToType(const std::shared_ptr<platform::ui::Button>& button);
    void close();
    void showPrivacyPolicy();
    void sinaLogin();
    void qqLogin();
    void wxLogin();

    void login();
    void regist();
    void performDelegate();
    void performBlockWithUserinfo(const std::vector<std::shared_ptr<UserModel>>& list);
    void callBack(UserListBlock block) { block_ = std::move(block); }
    void hidenKeyboard();
    // The product sign-in of the outside paths: "nickname", "id", "avatar", "from".
    void otherLogin(const platform::Dictionary& info);

    // Notifications of the application delegate.
    void sinaWeiboAuthComplete(const platform::Notification& note);
    void wechatAuthCompleted(const platform::Notification& note);

    // QQ client callbacks.
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void getUserInfoResponse(const nlohmann::json& reply) override;

    // Weibo request callbacks.
    void didFinishLoadingWithResult(platform::WeiboHttpRequest& request, const std::string& text) override;
    void didFailWithError(platform::WeiboHttpRequest& request, const platform::Error& error) override;

    // Life cycle.
    ~LoginViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Form.
    long numberOfRows(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    // A touch on the screen outside the fields ended.
    void touchesEnded() override;

private:
    std::shared_ptr<LoginViewController> self();
    std::weak_ptr<LoginViewController> weakSelf();
    void toast(const std::string& text, double delay);
    // A new progress toast for the current outside sign-in, "登录中..." localised.
    void showSigningInToast();
    void hubText(const std::string& text, double hideDelay);
    void dismissScreen();
    // The input of a form row (0 account, 1 password, 2 nickname), made on first use.
    std::shared_ptr<platform::ui::TextField> inputField(long row, double width);
    void weChatTokenReply(const nlohmann::json& reply);
    void weChatUserReply(const nlohmann::json& reply);
    void weChatTransportFailure(const platform::Error& error, bool replied);
    void outsideFailed(const std::string& text, double hideDelay);

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::Label> titleView_;
    std::shared_ptr<platform::ui::TextField> emailField_;
    std::shared_ptr<platform::ui::TextField> passwdField_;
    std::shared_ptr<platform::ui::TextField> nickNameField_;
    std::shared_ptr<platform::ui::Button> switchButton_;
    std::shared_ptr<platform::ui::Button> changeBtn_;
    std::shared_ptr<platform::ui::Button> closeButton_;
    std::shared_ptr<platform::ui::Button> privacyButton_;
    std::shared_ptr<platform::ui::Button> qqButton_;
    std::shared_ptr<platform::ui::Button> wxButton_;
    std::shared_ptr<platform::ui::Button> sinaButton_;
    std::shared_ptr<platform::ui::Toast> hubView_;
    std::shared_ptr<platform::ui::Toast> registerHud_;
    std::shared_ptr<platform::Timer> reloadTimer_;
    std::vector<std::string> permissions_;
    std::shared_ptr<platform::QQSignInClient> qqClient_;
    std::shared_ptr<platform::WeiboHttpRequest> weiboRequest_;
    std::unique_ptr<OpenPlatformClient> weChatApi_;
    SignInKeys keys_;
    std::string weChatState_;
    OutsidePhase phase_ = OutsidePhase::Idle;
    UserListBlock block_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;
};
