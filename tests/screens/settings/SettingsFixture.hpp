/*
 * Fixture shared by the settings tests: on top of a fresh app home it registers the three settings
 * scenes with the main storyboard and puts a navigation stack with a plain root screen into the
 * key window. Tests push the settings screen with openSettings, read the top screen with top<T>,
 * sign in locally, read the latest toast text and turn the run loop with turn. host() replaces
 * root and nav each time it is called, so a test that resets shared state can call it again for a
 * new stack.
 */
#pragma once
#include <memory>
#include <string>

#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "screens/settings/PushSettingsViewController.hpp"
#include "screens/settings/SettingsViewController.hpp"
#include "screens/settings/ShareSettingsViewController.hpp"
#include "tests/support/AppHome.hpp"

namespace settingstest {

// A fresh app home with the settings scenes registered and a navigation
// stack in the key window, as the personal tab holds it.
class SettingsTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        auto& storyboard = Tools::mainStoryboard();
        // The scenes are registered before host() and before any test instantiates them from the
        // storyboard.
        SettingsViewController::registerScene(storyboard);
        PushSettingsViewController::registerScene(storyboard);
        ShareSettingsViewController::registerScene(storyboard);
        host();
    }
    void host() {
        root = std::make_shared<platform::ui::ViewController>();
        nav = platform::ui::NavigationController::withRoot(root);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
    }
    // The personal tab's entry: the screen from the storyboard, pushed.
    std::shared_ptr<SettingsViewController> openSettings() {
        auto screen = SettingsViewController::instantiate();
        EXPECT_TRUE(screen);
        nav->pushViewController(screen, false);
        // reloadIfNeeded makes the rows exist as soon as this returns, without a run-loop turn.
        screen->tableView()->reloadIfNeeded();
        return screen;
    }
    template <typename T>
    std::shared_ptr<T> top() {
        // Null when the top screen is not a T, so callers ASSERT on the result.
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // Only the local user record is set; no server is involved, and the default uid 800001 is what
    // the user-number label expectations read.
    static void signInLocally(const std::string& uid = "800001") {
        UserModel::sharedUser().setUserInfoWithAttributes(
            platform::Dictionary{{"uid", uid}, {"nickname", "demo"}, {"avatar", "a.png"}, {"level", "0"},
                                 {"credits", "0"}, {"checkin", "0"}});
    }
    static std::string latestToast() {
        auto toast = platform::ui::Toast::latest();
        // Empty when no toast was shown or it never had text, so comparisons never dereference
        // null.
        return toast && !toast->textHistory().empty() ? toast->textHistory().back() : "";
    }
    // Runs whatever is due now without advancing time.
    static void turn() { platform::RunLoop::main().advance(0); }

    std::shared_ptr<platform::ui::ViewController> root;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

}  // namespace settingstest
