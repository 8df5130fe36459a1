/*
 * Shared behaviour of the tab roots' pagers. viewDidLoad watches selectedIndex, so each change
 * sends the status-bar tap to the selected page only. makePages fills viewControllers from
 * storyboard scenes. The layout helpers size the bar and the pages for a bar that
 * moveBarIntoNavigationBar then places in the navigation bar. styleTab gives the tab its look.
 */
#include "screens/shell/UniversalNavigationController.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "core/util/UniversalViewController.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"

using platform::ui::Color;
using platform::ui::Image;

void UniversalNavigationController::viewDidLoad() {
    WLNavigationViewController::viewDidLoad();
    // Only the new index matters; the previous one is ignored.
    selectedIndex.observe([this](const std::int64_t& now, const std::int64_t&) {
        openVCScrollToTopWithCurrentSelectedIndex(now);
    });
    // Set after the observer is attached, so the observer can see this first value.
    selectedIndex.set(0);
}

void UniversalNavigationController::viewWillAppear(bool animated) {
    WLNavigationViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void UniversalNavigationController::openVCScrollToTopWithCurrentSelectedIndex(std::int64_t index) {
    // Every page is switched off first, so at most one page answers the tap.
    for (auto& page : viewControllers)
        if (auto p = std::dynamic_pointer_cast<UniversalViewController>(page)) p->setStatusBarClickEvent(false);
    // An index outside the pages leaves every page off.
    if (index < 0 || index >= static_cast<std::int64_t>(viewControllers.size())) return;
    if (auto p = std::dynamic_pointer_cast<UniversalViewController>(viewControllers[static_cast<std::size_t>(index)]))
        p->setStatusBarClickEvent(true);
}

void UniversalNavigationController::makePages(std::initializer_list<PageSpec> pages) {
    auto& storyboard = Tools::mainStoryboard();
    viewControllers.clear();
    for (const auto& spec : pages) {
        auto page = storyboard.instantiate<UniversalViewController>(spec.identifier);
        // An unregistered scene is skipped, so page indexes can fall behind the positions in the
        // spec list.
        if (!page) continue;
        page->setType(spec.type);
        page->setTitle(spec.title);
        viewControllers.push_back(page);
    }
}

void UniversalNavigationController::layOutNavigationBarPager(std::size_t pageCount) {
    const auto screen = platform::Environment::current().screenSize;
    barColor = Color::clear();
    indicateColor = Color::white();
    barView()->setFrame({0, 0, kBarWidthShare * screen.width, 44});
    // Example: on a 568 pt tall screen the pages get 568 − 49 − 64 = 455 pt.
    contentView()->setFrame({0, 0, screen.width, screen.height - kTabBarHeight - kTopBarsHeight});
    // Example: a 320 pt wide screen with three pages gives a 224 pt bar and items about 74.7 pt
    // wide.
    barItemWidth = kBarWidthShare * screen.width / static_cast<double>(pageCount);
}

void UniversalNavigationController::moveBarIntoNavigationBar() {
    barView()->removeFromSuperview();
    // Taken out of its superview before it becomes the title view.
    navigationItem().titleView = barView();
}

void UniversalNavigationController::styleTab(const char* selectedTabImage) {
    auto selected = Image::named(selectedTabImage).withRenderingMode(Image::Rendering::AlwaysOriginal);
    tabBarItem().selectedImage = selected;
    // The tab shows the item of the navigation stack the root sits in.
    if (auto nav = navigationController()) nav->tabBarItem().selectedImage = selected;
    // Only applied when the page sits in a tab bar controller or a navigation stack; otherwise
    // those steps are skipped.
    if (auto tabs = tabBarController()) tabs->tabBar().barTintColor = ColorExtensions::colorWithHexString(kTabBarColor);
    if (auto nav = navigationController()) nav->navigationBar().backgroundImage = Image::named(kNavigationBackground);
}
