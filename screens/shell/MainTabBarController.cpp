/*
 * Sets up the app's tab bar. registerScene adds the scene and makes it the initial one.
 * awakeFromNib builds one navigation stack for each kTabs entry, and tabRoot reads a tab's root
 * back out of those stacks.
 */
#include "screens/shell/MainTabBarController.hpp"

#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"

using platform::ui::Image;
using platform::ui::NavigationController;
using platform::ui::ViewController;

void MainTabBarController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<MainTabBarController>(); });
    storyboard.setInitialScene(kStoryboardIdentifier);
}

void MainTabBarController::awakeFromNib() {
    auto& storyboard = platform::ui::Storyboard::main();
    std::vector<std::shared_ptr<ViewController>> tabs;
    for (const auto& tab : kTabs) {
        std::shared_ptr<ViewController> root;
        // A tab whose scene is missing, or whose scene makes nothing, gets a plain ViewController,
        // so all three tabs exist in kTabs order.
        if (storyboard.hasScene(tab.rootIdentifier)) root = storyboard.instantiateViewController(tab.rootIdentifier);
        if (!root) root = std::make_shared<ViewController>();
        auto nav = NavigationController::withRoot(root);
        nav->tabBarItem().title = tab.title;
        nav->tabBarItem().image = Image::named(tab.image);
        tabs.push_back(nav);
    }
    // Tab i is kTabs[i], which is the index tabRoot relies on.
    setViewControllers(std::move(tabs));
}

std::shared_ptr<ViewController> MainTabBarController::tabRoot(long i) const {
    // For example, i = 3 with three tabs returns null instead of indexing past the end.
    if (i < 0 || i >= static_cast<long>(viewControllers().size())) return nullptr;
    auto nav = std::dynamic_pointer_cast<NavigationController>(viewControllers()[static_cast<std::size_t>(i)]);
    // Also null when the tab is not a navigation stack, or its stack is empty.
    if (!nav || nav->viewControllers().empty()) return nullptr;
    return nav->viewControllers().front();
}
