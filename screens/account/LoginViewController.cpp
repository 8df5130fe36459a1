/*
 * Runs the account screen: a table form that switches between sign-in (account, password, confirm)
 * and registration (which adds a nickname row), with buttons for the Weibo, QQ and WeChat paths
 * and a close button. The controller owns the text fields and only places them into whichever cell
 * shows their row, so typed text survives page switches and cell reuse. login posts the account
 * with the password's MD5 and then reloads the user info; regist checks the fields, posts them and
 * shows a progress toast. Button and network callbacks hold weak references, so a dismissed screen
 * ignores late replies.
 */
#include "screens/account/LoginViewController.hpp"

#include <cmath>

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/store/AppConfig.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/LocalizedStrings.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Digest.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/WebViewController.hpp"
#include "screens/account/LoginFieldChecks.hpp"
#include "screens/account/LoginText.hpp"

using platform::ui::Button;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::TextField;
using platform::ui::View;

namespace {

// These paths are posted through APIClient::sharedClient.
constexpr const char* kLoginPath = "index.php?c=zvnoFour&a=login";
constexpr const char* kRegisterPath = "index.php?c=zvnoFour&a=register";
// Passed as the row animation for the insert and delete done by a page switch.
constexpr int kFadeAnimation = 1;
// The pictures of the screen's picture-only buttons.
constexpr const char* kPrivacyImage = "btn_privacy";
constexpr const char* kWeiboImage = "btn_sina";
constexpr const char* kQQImage = "btn_qq";
constexpr const char* kWeChatImage = "btn_weixin";
constexpr const char* kCloseImage = "btn_close";

platform::ui::Color buttonColor() {
    // Falls back to black when kButtonColor is not a hex colour that ColorExtensions can read.
    return ColorExtensions::colorWithHexString(LoginViewController::kButtonColor).value_or(platform::ui::Color::black());
}

}  // namespace

const std::vector<std::string>& LoginViewController::qqPermissions() {
    // Built once. viewDidLoad copies it into permissions_, which qqLogin hands to
    // qqClient_->authorize.
    static const std::vector<std::string> permissions{
        "get_user_info",   "get_simple_userinfo", "add_album",       "add_idol",
        "add_one_blog",    "add_pic_t",           "add_share",       "add_topic",
        "check_page_fans", "del_idol",            "del_t",           "get_fanslist",
        "get_idollist",    "get_info",            "get_other_info",  "get_repost_list",
        "list_album",      "upload_pic",          "get_vip_info",    "get_vip_rich_info",
        "get_intimate_friends_weibo", "match_nick_tips_weibo"};
    return permissions;
}

void LoginViewController::registerScene(platform::ui::Storyboard& storyboard) {
    // Each instantiation makes a new controller owned by a shared_ptr, which self() and every weak
    // callback depend on.
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<LoginViewController>(); });
}

std::shared_ptr<LoginViewController> LoginViewController::self() {
    // shared_from_this requires the controller to already be owned by a shared_ptr, as the factory
    // in registerScene makes it.
    return std::static_pointer_cast<LoginViewController>(shared_from_this());
}

std::weak_ptr<LoginViewController> LoginViewController::weakSelf() { return self(); }

LoginViewController::~LoginViewController() {
    // Removes each observer that viewDidLoad added. The observer callbacks capture only a weak
    // pointer, so none can run on this controller once it is gone.
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto id : observers_) center.removeObserver(id);
}

// What the scene lays out: the title, the form, the page switch, the
// privacy link, the three outside sign-in buttons and a close button in the
// navigation bar.
void LoginViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    double width = root->bounds().width;
    std::weak_ptr<LoginViewController> weak = self();
    // Each button's action runs only while the controller still exists, and the same weak pointer
    // is passed as the target's owner.
    auto button = [&](Rect frame, const std::string& title, std::function<void(LoginViewController&)> action,
                      const char* image = nullptr) {
        auto b = View::make<Button>(frame);
        if (!title.empty()) b->setTitle(title);
        if (image) b->setImage(platform::ui::Image::named(image));
        b->addTarget(
            [weak, action](Control&) {
                if (auto me = weak.lock()) action(*me);
            },
            ControlEvent::TouchUpInside, weak);
        root->addSubview(b);
        return b;
    };

    titleView_ = View::make<platform::ui::Label>(Rect{0, 20, width, 44});
    root->addSubview(titleView_);
    tableView_ = View::make<TableView>(Rect{0, 64, width, 320});
    root->addSubview(tableView_);
    switchButton_ = button(Rect{width - 110, 390, 100, 30}, kToRegisterTitle, [](LoginViewController& me) {
        me.changePageToType(me.switchButton_);
    });
    switchButton_->setTitleColor(buttonColor());
    privacyButton_ = button(
        Rect{10, 390, 100, 30}, "", [](LoginViewController& me) { me.showPrivacyPolicy(); }, kPrivacyImage);
    // The three outside buttons split the width into equal thirds; for example, a width of 375
    // gives three buttons 125 wide at x 0, 125 and 250.
    double third = width / 3;
    sinaButton_ = button(Rect{0, 440, third, 60}, "", [](LoginViewController& me) { me.sinaLogin(); }, kWeiboImage);
    qqButton_ = button(Rect{third, 440, third, 60}, "", [](LoginViewController& me) { me.qqLogin(); }, kQQImage);
    wxButton_ = button(
        Rect{2 * third, 440, third, 60}, "", [](LoginViewController& me) { me.wxLogin(); }, kWeChatImage);

    closeButton_ = View::make<Button>(Rect{0, 0, 30, 30});
    closeButton_->setImage(platform::ui::Image::named(kCloseImage));
    closeButton_->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->close();
        },
        ControlEvent::TouchUpInside, weak);
    // The close button goes in the navigation bar, not in the root view, and viewDidAppear turns
    // it.
    navigationItem().setRightBarButtonItem(std::make_shared<platform::ui::BarButtonItem>(closeButton_));
}

void LoginViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    // The screen starts on sign-in, so the table shows three rows.
    setType(ScreenTypeSignIn);
    tableView_->showsHorizontalScrollIndicator = false;
    tableView_->showsVerticalScrollIndicator = false;
    auto me = self();
    // The controller serves as both data source and delegate. Both are weak, so the table never
    // keeps the controller alive.
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));

    // The keys must be loaded before the QQ client is created with keys_.qqAppId and before any
    // WeChat request reads keys_.
    keys_ = SignInKeys::load();
    permissions_ = qqPermissions();
    qqClient_ = platform::QQSignInClient::create(keys_.qqAppId, std::weak_ptr<platform::QQSessionDelegate>(me));
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<LoginViewController> weak = me;
    std::weak_ptr<const void> owner = me;
    // The Weibo and WeChat answers arrive only through these notifications. Their ids are kept so
    // the destructor can remove them.
    observers_.push_back(center.addObserver(
        kWeiboAuthCompleteNotification,
        [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->sinaWeiboAuthComplete(n);
        },
        owner));
    observers_.push_back(center.addObserver(
        kWeChatAuthResponseNotification,
        [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->wechatAuthCompleted(n);
        },
        owner));

    // The QQ and WeChat buttons are shown only when the isVerify config flag is true; the Weibo
    // button is always shown.
    bool full = AppConfig::sharedInstance().boolForKey("isVerify");
    qqButton_->hidden = !full;
    wxButton_->hidden = !full;
}

void LoginViewController::viewDidAppear(bool animated) {
    UniversalViewController::viewDidAppear(animated);
    auto turning = closeButton_;
    platform::ui::Animation::animate(kTurnDuration, [turning] {
        // Rotates the current transform by a quarter turn, so the turn builds up on each
        // appearance.
        turning->setTransform(turning->transform().rotated(M_PI / 2));
    });
}

std::shared_ptr<Button> LoginViewController::confirmButton() {
    if (!tableView_) return nullptr;
    long rows = tableView_->numberOfRows(0);
    // The confirm button sits in the last row. The result is null when that cell is not loaded or
    // has no view with the tag that casts to a Button.
    auto cell = rows > 0 ? tableView_->cellForRow(IndexPath{0, rows - 1}) : nullptr;
    return cell ? std::dynamic_pointer_cast<Button>(cell->viewWithTag(kConfirmButtonTag)) : nullptr;
}

// The form.

long LoginViewController::numberOfRows(TableView&, long) { return type() == ScreenTypeRegister ? 4 : 3; }

std::optional<double> LoginViewController::heightForRow(TableView& table, IndexPath ip) {
    // The last row is the confirm row in both modes: row 2 on sign-in and row 3 on registration.
    return ip.row == numberOfRows(table, 0) - 1 ? kConfirmRowHeight : kInputRowHeight;
}

std::shared_ptr<TableViewCell> LoginViewController::cellForRow(TableView& table, IndexPath ip) {
    bool registering = type() == ScreenTypeRegister;
    double width = table.bounds().width;
    if (ip.row == numberOfRows(table, 0) - 1) {
        // A reused confirm cell already holds its button and note, so only the title and the
        // note's visibility are set on each call.
        auto cell = table.dequeueReusableCell(kConfirmCellIdentifier);
        if (!cell) {
            cell = View::make<TableViewCell>(kConfirmCellIdentifier);
            auto confirm = View::make<Button>(Rect{20, 20, width - 40, 44});
            confirm->tag = kConfirmButtonTag;
            // White title on the bars' red, so the button reads on the white form.
            confirm->backgroundColor = buttonColor();
            confirm->cornerRadius = kConfirmCornerRadius;
            std::weak_ptr<LoginViewController> weak = self();
            confirm->addTarget(
                [weak](Control&) {
                    if (auto me = weak.lock()) me->loginOrRegist();
                },
                ControlEvent::TouchUpInside, weak);
            cell->contentView()->addSubview(confirm);
            auto note = View::make<View>(Rect{20, 72, width - 40, 30});
            note->tag = kRegisterNoteTag;
            cell->contentView()->addSubview(note);
        }
        cell->selectionStyle = TableViewCell::SelectionNone;
        const char* title = registering ? kRegisterTitle : kSignInTitle;
        if (auto confirm = std::dynamic_pointer_cast<Button>(cell->viewWithTag(kConfirmButtonTag))) {
            confirm->setTitle(title);
        }
        // The screen title follows the confirm button's title, so it changes whenever this row is
        // built.
        if (titleView_) titleView_->setText(title);
        if (auto note = cell->viewWithTag(kRegisterNoteTag)) note->hidden = !registering;
        return cell;
    }

    auto cell = table.dequeueReusableCell(kInputCellIdentifier);
    if (!cell) cell = View::make<TableViewCell>(kInputCellIdentifier);
    cell->selectionStyle = TableViewCell::SelectionNone;
    // Each input keeps its own field, so its text and secure entry go with
    // it whatever row object shows it after a page switch.
    auto field = inputField(ip.row, width);
    // A reused cell may still show another row's field, which is taken out before this row's field
    // is put in.
    auto shown = std::dynamic_pointer_cast<TextField>(cell->viewWithTag(kInputFieldTag));
    if (shown != field) {
        if (shown) shown->removeFromSuperview();
        cell->contentView()->addSubview(field);
    }
    // Only row 0 changes its placeholder between modes; the same emailField_ holds either the
    // account or the e-mail.
    if (ip.row == 0) field->placeholder = registering ? kEmailPlaceholder : kAccountPlaceholder;
    return cell;
}

std::shared_ptr<TextField> LoginViewController::inputField(long row, double width) {
    // Row 0 maps to emailField_, row 1 to passwdField_, and every later row to nickNameField_.
    auto& field = row == 0 ? emailField_ : row == 1 ? passwdField_ : nickNameField_;
    // Each field is created once, with the width given on the first call; later calls return it
    // unchanged.
    if (field) return field;
    field = View::make<TextField>(Rect{20, 13, width - 40, 44});
    field->tag = kInputFieldTag;
    field->delegate = std::weak_ptr<platform::ui::TextFieldDelegate>(self());
    field->secureTextEntry = row == 1;
    if (row == 1) field->placeholder = kPasswordPlaceholder;
    if (row >= 2) field->placeholder = kNicknamePlaceholder;
    return field;
}

void LoginViewController::scrollViewDidScroll(platform::ui::ScrollView& scrollView) {
    // Scrolling the table hides the keyboard; other scroll views are ignored.
    if (&scrollView == tableView_.get()) hidenKeyboard();
}

bool LoginViewController::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    // Return moves along the form. From the account it goes to the password; from the password it
    // signs in on the sign-in page or moves to the nickname on registration; from the nickname it
    // registers.
    if (&field == emailField_.get()) {
        if (passwdField_) passwdField_->becomeFirstResponder();
    } else if (&field == passwdField_.get()) {
        if (type() == ScreenTypeSignIn) {
            login();
        } else if (nickNameField_) {
            nickNameField_->becomeFirstResponder();
        }
    } else if (&field == nickNameField_.get()) {
        regist();
    }
    return true;
}

void LoginViewController::touchesEnded() { hidenKeyboard(); }

void LoginViewController::hidenKeyboard() {
    for (const auto& field : {emailField_, passwdField_, nickNameField_}) {
        if (field) field->resignFirstResponder();
    }
}

// Actions.

void LoginViewController::loginOrRegist() {
    if (type() == ScreenTypeRegister) {
        regist();
    } else {
        login();
    }
    // Both login and regist already hide the keyboard as their first step.
    hidenKeyboard();
}

void LoginViewController::changePageToType(const std::shared_ptr<Button>& button) {
    if (!tableView_) return;
    // changeBtn_ remembers the last button used, so a successful registration can switch back
    // through it.
    changeBtn_ = button;
    long shown = tableView_->numberOfRows(0);
    if (type() == ScreenTypeSignIn) {
        setType(ScreenTypeRegister);
        if (button) button->setTitle(kToSignInTitle);
        // On sign-in the table has 3 rows, so the new row goes in at index 2, before the confirm
        // row. Leaving registration with 4 rows deletes index 2, the nickname row.
        tableView_->insertRows({IndexPath{0, shown - 1}}, kFadeAnimation);
    } else {
        setType(ScreenTypeSignIn);
        if (button) button->setTitle(kToRegisterTitle);
        tableView_->deleteRows({IndexPath{0, shown - 2}}, kFadeAnimation);
    }
    std::weak_ptr<LoginViewController> weak = self();
    // After the delay, a full reload updates the rows the insert or delete leaves untouched, such
    // as the confirm title, the screen title and the account placeholder.
    reloadTimer_ = platform::RunLoop::main().after(kPageSwitchReloadDelay, [weak] {
        if (auto me = weak.lock()) {
            if (me->tableView_) me->tableView_->reloadData();
        }
    });
    platform::ui::Animation::noteRunning(kPageSwitchReloadDelay);
}

void LoginViewController::close() {
    hidenKeyboard();
    dismissScreen();
}

void LoginViewController::dismissScreen() {
    // Inside a navigation controller the whole stack is dismissed; otherwise the screen dismisses
    // itself.
    auto nav = navigationController();
    if (nav) {
        nav->dismissViewController(true);
    } else {
        dismissViewController(true);
    }
}

void LoginViewController::showPrivacyPolicy() {
    hidenKeyboard();
    auto web = WebViewController::allocWithRouterParams();
    auto nav = navigationController();
    // Nothing happens without both a web screen and a navigation controller.
    if (!web || !nav) return;
    web->htmlPath = kPrivacyPage;
    nav->pushViewController(web, true);
}

void LoginViewController::toast(const std::string& text, double delay) {
    // Every toast text goes through LocalizedStrings::lookup, including server messages and error
    // descriptions.
    Tools::showHUDView(view(), LocalizedStrings::lookup(text), delay);
}

// Sign-in and registration.

void LoginViewController::login() {
    hidenKeyboard();
    std::string account = emailField_ ? emailField_->text() : std::string();
    // The account passes when it contains an e-mail address or a number anywhere. Otherwise the
    // e-mail error toast is shown and nothing is sent.
    if (!LoginFieldChecks::isSignInAccount(account)) {
        toast(LoginFieldChecks::kBadEmailText, kToastDelay);
        return;
    }
    // Only the password's MD5 leaves the screen; it is never logged or kept.
    std::string pwd = platform::md5Hex(passwdField_ ? passwdField_->text() : std::string());
    std::weak_ptr<LoginViewController> weak = self();
    APIClient::sharedClient().POST(
        kLoginPath, {{"email", account}, {"pwd", pwd}},
        [weak](const platform::RequestOperation&, const nlohmann::json& json) {
            auto me = weak.lock();
            if (!me) return;
            ApiReply reply(json);
            if (reply.status() != 200) {
                me->toast(reply.message(), kToastDelay);
                return;
            }
            // A 200 only means the server accepted the credentials. The user list from
            // reloadUserInfo decides whether the screen closes.
            UserModel::sharedUser().reloadUserInfo({}, [weak](auto list, auto) {
                if (auto again = weak.lock()) again->performBlockWithUserinfo(list);
            });
        },
        [weak](const platform::RequestOperation&, const platform::Error& error) {
            if (auto me = weak.lock()) me->toast(error.description, kToastDelay);
        });
}

void LoginViewController::performBlockWithUserinfo(const std::vector<std::shared_ptr<UserModel>>& list) {
    // The callback in block_ receives the list even when it is empty; only a non-empty list
    // dismisses the screen.
    if (block_) block_(list);
    if (!list.empty()) dismissScreen();
}

void LoginViewController::regist() {
    hidenKeyboard();
    std::string email = emailField_ ? emailField_->text() : std::string();
    std::string password = passwdField_ ? passwdField_->text() : std::string();
    std::string nickname = nickNameField_ ? nickNameField_->text() : std::string();
    if (auto failure = LoginFieldChecks::registrationFailure(email, password, nickname)) {
        toast(*failure, kToastDelay);
        return;
    }
    // The reply callbacks capture the toast itself, so it is still updated and hidden after the
    // screen is gone.
    auto hud = platform::ui::Toast::show(view(), true);
    hud->mode = platform::ui::Toast::Mode::Text;
    hud->setLabelText(LocalizedStrings::lookup(kRegisteringText));
    registerHud_ = hud;

    std::weak_ptr<LoginViewController> weak = self();
    // The server takes the password as typed here; it is sent, never kept.
    APIClient::sharedClient().POST(
        kRegisterPath, {{"email", email}, {"pwd", password}, {"nickname", nickname}},
        [weak, hud](const platform::RequestOperation&, const nlohmann::json& json) {
            ApiReply reply(json);
            auto me = weak.lock();
            // On a 200 the user info is reloaded, and performDelegate runs when that reload
            // answers. The switch back to the sign-in page happens at once, before the reload
            // answers.
            if (reply.status() == 200) {
                hud->hide(true, kShortToastDelay);
                if (!me) return;
                UserModel::sharedUser().reloadUserInfo({}, [weak](auto, auto) {
                    if (auto again = weak.lock()) again->performDelegate();
                });
                me->changePageToType(me->changeBtn_ ? me->changeBtn_ : me->switchButton_);
            } else if (reply.status() == 201) {
                hud->setLabelText(StringExtensions::fillFormat(kFailureFormat, {LocalizedStrings::lookup(reply.message())}));
                hud->hide(true, kToastDelay);
            } else {
                hud->hide(true, kShortToastDelay);
            }
        },
        [hud](const platform::RequestOperation&, const platform::Error& error) {
            hud->setLabelText(StringExtensions::fillFormat(kFailureFormat, {error.description}));
            hud->hide(true, kToastDelay);
        });
}

void LoginViewController::performDelegate() {
    // Cookies are saved first, then the login notification is posted with login set to true, and
    // then the screen closes.
    Tools::saveCookies();
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification, nullptr,
                                                       platform::Dictionary{{"login", true}});
    dismissScreen();
}
