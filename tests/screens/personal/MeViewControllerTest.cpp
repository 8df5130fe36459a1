// The personal tab's root: its pager of four pages, the header signed in
// and out (following the sign-in notification), the sign-in entry, and the
// settings entry, which opens the settings scene only when one is registered.
#include <gtest/gtest.h>

#include "platform/ui/TabBarController.hpp"
#include "screens/personal/ChoicenessViewController.hpp"
#include "screens/personal/SeeLaterViewController.hpp"
#include "screens/personal/WelfareViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "tests/screens/personal/PersonalFixture.hpp"

using platform::ui::Color;
using platform::ui::Image;

namespace personaltest {
namespace {

// An empty view controller registered under the settings identifier, so the pushed settings scene
// can be recognised by its type.
class SettingsStub : public platform::ui::ViewController {};

class MeViewControllerTest : public PersonalTest {
protected:
    void SetUp() override {
        PersonalTest::SetUp();
        // Runs after the base setup has registered the personal, downloads and sign-in scenes, so
        // openTab can build the whole tab bar from the storyboard's initial scene.
        MainTabBarController::registerScene(Tools::mainStoryboard());
    }
    // The app's tab bar in the key window, the personal tab selected.
    std::shared_ptr<MeViewController> openTab() {
        tabs = std::dynamic_pointer_cast<MainTabBarController>(Tools::mainStoryboard().instantiateInitialViewController());
        // loginPresented starts its walk at the key window's root, so the tabs must be that root
        // for a presented sign-in screen to be found.
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
        // Index 2 is the personal tab; with three tabs it is the last one.
        tabs->setSelectedIndex(2);
        // Yields null when the tab's root is not a MeViewController; each test that checks this
        // does so itself.
        auto me = std::dynamic_pointer_cast<MeViewController>(tabs->tabRoot(2));
        // Touching view() loads the view, so the header buttons, the bar and the pages exist
        // before any test reads them.
        if (me) me->view();
        return me;
    }
    // Held by the fixture so the tab bar outlives openTab and stays the window's root during the
    // test.
    std::shared_ptr<MainTabBarController> tabs;
};

TEST_F(MeViewControllerTest, TheLastTabHoldsTheFourPagesWithTheirTypesAndTheHeaderBackdrop) {
    auto me = openTab();
    ASSERT_TRUE(me);
    EXPECT_EQ(tabs->viewControllers().size(), 3u);
    ASSERT_EQ(me->viewControllers.size(), 4u);
    // The two arrays are matched by index: page i must have titles[i] and types[i], and the
    // downloaded and bonus pages both report type 2.
    const char* titles[] = {"推荐您", "稍后看", "已下载", "福利哟"};
    const std::int32_t types[] = {0, 1, 2, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        auto page = std::dynamic_pointer_cast<UniversalViewController>(me->viewControllers[i]);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->title(), titles[i]);
        EXPECT_EQ(page->type(), types[i]);
        // The bar's buttons use the page titles in the same order, so button i belongs to page i.
        EXPECT_EQ(me->barView()->buttons()[i]->titleForState(platform::ui::Normal), titles[i]);
    }
    // Only pages 0, 1 and 3 are checked for a concrete class; page 2 is checked only as a
    // UniversalViewController.
    EXPECT_TRUE(std::dynamic_pointer_cast<ChoicenessViewController>(me->viewControllers[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<SeeLaterViewController>(me->viewControllers[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<WelfareViewController>(me->viewControllers[3]));

    // Four items of barItemWidth 75 make the bar 300 wide, leaving 10 on each side of the 320-wide
    // view.
    EXPECT_EQ(me->barView()->frame(), (platform::ui::Rect{10, 0, 300, 45}));
    // The expected height works out to 568 - 49 - 64 - 50 = 405, the same 50 that is the content's
    // top offset being taken off.
    EXPECT_EQ(me->contentView()->frame(), (platform::ui::Rect{0, 50, 320, 568 - 49 - 64 - 50}));
    EXPECT_EQ(me->barItemWidth, 75);
    EXPECT_EQ(me->barColor, Color::clear());
    EXPECT_EQ(me->indicateColor, Color::white());
    // The backdrop spans the full 320 width and is 55 tall, deeper than the 45-high bar placed
    // over it.
    EXPECT_EQ(me->backdrop()->frame(), (platform::ui::Rect{0, 0, 320, 55}));
    EXPECT_EQ(me->backdrop()->backgroundColor, Color::rgb255(0xef, 0x0d, 0x00));
    EXPECT_EQ(me->view()->subviews().front(), me->backdrop());

    auto nav = me->navigationController();
    ASSERT_TRUE(nav);
    // The rendering mode is part of the comparison, so the same named image in another mode would
    // not match.
    EXPECT_EQ(nav->tabBarItem().selectedImage,
              Image::named("btn_me_pressed").withRenderingMode(Image::Rendering::AlwaysOriginal));
    EXPECT_EQ(tabs->tabBar().barTintColor, Color::rgb255(0xf1, 0xef, 0xef));
    // The shadow image must equal a default-constructed Image.
    EXPECT_EQ(nav->navigationBar().shadowImage, Image{});
    EXPECT_EQ(nav->navigationBar().backgroundImage, Image::named("nav_background"));
    EXPECT_EQ(nav->navigationBar().barTintColor, Color::rgb255(0xef, 0x0d, 0x00));
    // A radius of half the width, together with clipsToBounds, makes the avatar button round.
    EXPECT_EQ(me->iconBtn()->cornerRadius, me->iconBtn()->frame().width / 2);
    EXPECT_TRUE(me->iconBtn()->clipsToBounds);
}

TEST_F(MeViewControllerTest, SignedOutTheHeaderInvitesASignInAndATapPresentsTheSignInScreen) {
    auto me = openTab();
    EXPECT_EQ(me->nickNameBtn()->titleForState(platform::ui::Normal), "登录");
    EXPECT_EQ(me->iconBtn()->currentImage(), Image::named("btn_me"));
    EXPECT_TRUE(me->iconBtn()->enabled());
    // tap() reports whether the button took the tap; a disabled button returns false, as the
    // signed-in test shows.
    ASSERT_TRUE(me->nickNameBtn()->tap());
    EXPECT_TRUE(loginPresented());
    // Dismissing without animation makes the presented screen go at once, so the next check and
    // the icon tap start from a clean state.
    me->navigationController()->dismissViewController(false);
    ASSERT_FALSE(loginPresented());
    ASSERT_TRUE(me->iconBtn()->tap());
    EXPECT_TRUE(loginPresented());
    me->navigationController()->dismissViewController(false);

    // The notification nobody posts still works; signed in it does nothing.
    platform::NotificationCenter::defaultCenter().post(MeViewController::kShowLoginNotification);
    EXPECT_TRUE(loginPresented());
    me->navigationController()->dismissViewController(false);
    // Signing in posts the login-state notification; after that a direct showLoginView call
    // presents nothing.
    signIn();
    me->showLoginView();
    EXPECT_FALSE(loginPresented());
}

TEST_F(MeViewControllerTest, SignedInTheHeaderShowsTheUserAndTakesNoTapsUntilTheUserSignsOut) {
    auto me = openTab();
    // This URL is passed on to the avatar loader, as the checks below show.
    signIn("http://127.0.0.1/img/avatar-7.png");
    EXPECT_EQ(me->nickNameBtn()->titleForState(platform::ui::Normal), "演示球迷");
    EXPECT_FALSE(me->iconBtn()->enabled());
    EXPECT_FALSE(me->nickNameBtn()->enabled());
    // Although disabled, the icon button must not change its picture for being disabled.
    EXPECT_FALSE(me->iconBtn()->adjustsImageWhenDisabled);
    EXPECT_FALSE(me->iconBtn()->tap());
    EXPECT_FALSE(me->nickNameBtn()->tap());
    EXPECT_FALSE(loginPresented());
    // The picture arrives through the image cache, without a placeholder.
    EXPECT_EQ(me->avatarLoader()->imageURL(), "http://127.0.0.1/img/avatar-7.png");
    // Stands in for the image cache delivering the picture for that URL.
    me->avatarLoader()->finishImageLoad("http://127.0.0.1/img/avatar-7.png", Image::named("avatar-7"));
    EXPECT_EQ(me->iconBtn()->currentImage(), Image::named("avatar-7"));

    // Signing out through the user posts the notification; the header follows.
    UserModel::sharedUser().userLoginOut();
    EXPECT_EQ(me->nickNameBtn()->titleForState(platform::ui::Normal), "登录");
    EXPECT_EQ(me->iconBtn()->currentImage(), Image::named("btn_me"));
    EXPECT_TRUE(me->iconBtn()->enabled());
}

TEST_F(MeViewControllerTest, ALatePictureOfAUserWhoSignedOutIsDroppedAndAUserWithoutAPictureSeesTheSignInEntry) {
    auto me = openTab();
    signIn("http://127.0.0.1/img/avatar-7.png");
    // The sign-out is posted before the picture arrives, so the late result must leave the
    // placeholder.
    signOutLocally();
    me->avatarLoader()->finishImageLoad("http://127.0.0.1/img/avatar-7.png", Image::named("avatar-7"));
    EXPECT_EQ(me->iconBtn()->currentImage(), Image::named("btn_me"));

    // Without a picture a user does not count as signed in: the sign-in entry shows.
    UserModel::sharedUser().setUserInfoWithAttributes(
        platform::Dictionary{{"uid", "5"}, {"nickname", "无头像"}, {"avatar", ""}, {"level", "0"}});
    // The header reacts to this notification, which the fixture's sign-in and sign-out helpers
    // also post after changing the user.
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    EXPECT_EQ(me->nickNameBtn()->titleForState(platform::ui::Normal), "登录");
    EXPECT_EQ(me->iconBtn()->currentImage(), Image::named("btn_me"));
}

TEST_F(MeViewControllerTest, TheSettingsEntryPushesTheSettingsSceneOnlyWhenOneIsRegistered) {
    auto me = openTab();
    auto nav = me->navigationController();
    // While no settings scene is registered, the tap is still accepted, but the stack stays at its
    // single root.
    ASSERT_TRUE(me->settingsButton()->tap());
    // Moving the clock by one transition duration lets any push finish before the stack is
    // counted.
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Registering a factory under the settings identifier is what makes the next tap push.
    Tools::mainStoryboard().registerScene(MeViewController::kSettingsStoryboardIdentifier,
                                          [] { return std::make_shared<SettingsStub>(); });
    ASSERT_TRUE(me->settingsButton()->tap());
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<SettingsStub>(nav->topViewController()));
    // The pushed settings screen must ask to hide the tab bar.
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed);
}

}  // namespace
}  // namespace personaltest
