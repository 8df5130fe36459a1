/*
 * Builds the personal tab's root: a four-page pager over a colored backdrop, a navigation-bar
 * header with avatar and nickname buttons, and a settings button. viewDidLoad declares the pages
 * before the base class builds them, then makes the header and fills it from the login state. It
 * also observes the login-state and show-login notifications, which call refreshLoginInfo and
 * showLoginView. The header buttons are enabled only while signed out, so a tap on them leads to
 * sign-in. Button targets and observers capture this controller weakly.
 */
#include "screens/personal/MeViewController.hpp"

#include "core/store/UserModel.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "screens/personal/ChoicenessViewController.hpp"
#include "screens/personal/SeeLaterViewController.hpp"
#include "screens/personal/WelfareViewController.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::View;

namespace {
// Text that is not a valid hex color gives black.
Color hex(const char* text) { return ColorExtensions::colorWithHexString(text).value_or(Color::black()); }

// The header's layout in the navigation bar.
constexpr Rect kHeaderFrame{0, 0, 200, 44};
constexpr Rect kAvatarFrame{0, 6, 32, 32};
constexpr Rect kNicknameFrame{40, 7, 160, 30};
}  // namespace

void MeViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<MeViewController>(); });
    ChoicenessViewController::registerScene(storyboard);
    SeeLaterViewController::registerScene(storyboard);
    WelfareViewController::registerScene(storyboard);
}

std::shared_ptr<MeViewController> MeViewController::self() {
    return std::static_pointer_cast<MeViewController>(shared_from_this());
}

void MeViewController::navigationSettings() {
    const auto screen = platform::Environment::current().screenSize;
    barColor = Color::clear();
    indicateColor = Color::white();
    // Example on a 375 pt wide screen: the bar is 355 wide at x 10, each bar item is 355 × 0.25 =
    // 88.75, and the content starts 50 pt below the bar's top.
    barView()->setFrame({10, 0, screen.width - 20, 45});
    contentView()->setFrame({0, barView()->frame().y + 50, screen.width,
                             screen.height - kTabBarHeight - kTopBarsHeight - 50});
    barItemWidth = (screen.width - 20) * 0.25;

    makePages({
        {ChoicenessViewController::kStoryboardIdentifier, ScreenTypeFeatured, ChoicenessViewController::kTitle},
        {SeeLaterViewController::kStoryboardIdentifier, ScreenTypeRanking, SeeLaterViewController::kTitle},
        {"DownLoadViewController", ScreenTypeLatest, kDownloadsTitle},
        {WelfareViewController::kStoryboardIdentifier, ScreenTypeLatest, WelfareViewController::kTitle},
    });

    // The backdrop is sent behind every other subview so the bar and pages draw over it.
    backdrop_ = View::make<View>(Rect{0, 0, screen.width, kBackdropHeight});
    backdrop_->backgroundColor = hex(kBackdropColor);
    view()->addSubview(backdrop_);
    view()->sendSubviewToBack(backdrop_);
}

void MeViewController::makeHeader() {
    auto header = View::make<View>(kHeaderFrame);
    iconBtn_ = View::make<Button>(kAvatarFrame);
    nickNameBtn_ = View::make<Button>(kNicknameFrame);
    nickNameBtn_->setTitleColor(Color::white());
    nickNameBtn_->titleLabel()->textAlignment = platform::ui::TextAlignment::Left;
    std::weak_ptr<MeViewController> weak = self();
    // Both header buttons share one target. While signed in they are disabled, and showLoginView
    // also returns early for a signed-in user.
    for (auto& button : {iconBtn_, nickNameBtn_}) {
        button->addTarget(
            [weak](Control&) {
                if (auto me = weak.lock()) me->showLoginView();
            },
            ControlEvent::TouchUpInside, weak);
        header->addSubview(button);
    }
    navigationItem().setLeftBarButtonItem(std::make_shared<platform::ui::BarButtonItem>(header));

    settingsButton_ = std::make_shared<platform::ui::BarButtonItem>();
    settingsButton_->image = Image::named(kSettingsImage);
    // The action holds the controller weakly, so the bar item does not keep it alive.
    settingsButton_->action = [weak] {
        if (auto me = weak.lock()) me->showSettingsView();
    };
    navigationItem().setRightBarButtonItem(settingsButton_);

    // The image cache for the avatar button.
    avatarLoader_ = View::make<platform::ui::ImageView>(kAvatarFrame);
}

// Order matters: navigationSettings runs before the base class builds the pages, and makeHeader
// runs before refreshLoginInfo, which returns early without the header buttons.
void MeViewController::viewDidLoad() {
    navigationSettings();
    UniversalNavigationController::viewDidLoad();

    makeHeader();
    refreshLoginInfo();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<MeViewController> weak = self();
    std::weak_ptr<const void> owner = self();
    center.addObserver(
        UserModel::kLoginStateNotification,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->refreshLoginInfo();
        },
        owner);
    center.addObserver(
        kShowLoginNotification,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->showLoginView();
        },
        owner);

    styleTab(kSelectedTabImage);
    if (auto nav = navigationController()) nav->navigationBar().shadowImage = Image{};

    iconBtn_->clipsToBounds = true;
    // With the 32 pt avatar frame the radius is 16, which clips the avatar to a circle.
    iconBtn_->cornerRadius = iconBtn_->frame().width / 2;
}

void MeViewController::viewWillAppear(bool animated) {
    UniversalNavigationController::viewWillAppear(animated);
    // The bar tint is set on every appearance, in the backdrop's color, so the bar and backdrop
    // read as one surface.
    if (auto nav = navigationController()) nav->navigationBar().barTintColor = hex(kBackdropColor);
}

void MeViewController::refreshLoginInfo() {
    if (!iconBtn_ || !nickNameBtn_) return;
    if (Tools::isLogin()) {
        auto& user = Tools::user();
        const std::string avatar = user.avatar();
        if (!avatar.empty()) {
            // The completion holds the button weakly and sets the image only when one was loaded,
            // so a failed load keeps the current image.
            std::weak_ptr<Button> button = iconBtn_;
            avatarLoader_->setImageWithURL(avatar, std::nullopt,
                                           [button](const std::optional<Image>& loaded, const std::string&) {
                                               if (auto b = button.lock(); b && loaded) b->setImage(loaded);
                                           });
        } else {
            // Cancelling first stops an earlier avatar download from replacing the default image
            // later.
            avatarLoader_->cancelImageLoad();
            iconBtn_->setImage(Image::named(kDefaultAvatar));
        }
        nickNameBtn_->setTitle(user.nickname());
        // Signed in, the header buttons are disabled so taps do nothing, and the avatar keeps its
        // normal look while disabled.
        iconBtn_->setEnabled(false);
        nickNameBtn_->setEnabled(false);
        iconBtn_->adjustsImageWhenDisabled = false;
    } else {
        // A picture still on its way belongs to the user who left.
        avatarLoader_->cancelImageLoad();
        iconBtn_->setEnabled(true);
        nickNameBtn_->setEnabled(true);
        nickNameBtn_->setTitle(kLoginTitle);
        iconBtn_->setImage(Image::named(kDefaultAvatar));
    }
}

void MeViewController::showLoginView() {
    if (Tools::isLogin()) return;
    auto nav = navigationController();
    // Sign-in is presented from the navigation controller when there is one, else from this
    // controller.
    Tools::showLoginViewControllerFromViewController(nav ? std::static_pointer_cast<platform::ui::ViewController>(nav)
                                                         : shared_from_this());
}

void MeViewController::showSettingsView() {
    auto& storyboard = Tools::mainStoryboard();
    // A storyboard without the settings scene, or a failed instantiation, leaves the screen
    // unchanged. Settings is pushed only when a navigation controller exists.
    if (!storyboard.hasScene(kSettingsStoryboardIdentifier)) return;
    auto settings = storyboard.instantiateViewController(kSettingsStoryboardIdentifier);
    if (!settings) return;
    settings->hidesBottomBarWhenPushed = true;
    if (auto nav = navigationController()) nav->pushViewController(settings, true);
}
