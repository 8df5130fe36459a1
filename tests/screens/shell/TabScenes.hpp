#pragma once
// The scenes the tab bar and its pages open, registered as the app's
// start-up registers them, and the tab bar shown as the window's root.
#include <memory>

#include "core/util/Tools.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebViewController.hpp"
#include "screens/account/LoginViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/home/IndexViewController.hpp"
#include "screens/matches/MatchViewController.hpp"
#include "screens/personal/MeViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"

namespace testsupport {

inline void registerTabScenes() {
    auto& storyboard = Tools::mainStoryboard();
    WebViewController::registerScene(storyboard);
    ScannerViewController::registerScene(storyboard);
    LoginViewController::registerScene(storyboard);
    IndexViewController::registerScene(storyboard);
    MatchViewController::registerScene(storyboard);
    MeViewController::registerScene(storyboard);
    DownLoadViewController::registerScene(storyboard);
    MainTabBarController::registerScene(storyboard);
}

// The initial scene as the window's root; null when it is not the tab bar.
inline std::shared_ptr<MainTabBarController> showTabs() {
    auto tabs = std::dynamic_pointer_cast<MainTabBarController>(Tools::mainStoryboard().instantiateInitialViewController());
    if (tabs) platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    return tabs;
}

}  // namespace testsupport
