#include "screens/matches/MatchViewController.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "screens/matches/MatchListViewController.hpp"

using platform::ui::Color;
using platform::ui::Image;

void MatchViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<MatchViewController>(); });
    MatchListViewController::registerScene(storyboard);
}

void MatchViewController::navigationSettings() {
    const auto screen = platform::Environment::current().screenSize;
    barColor = Color::clear();
    indicateColor = Color::white();
    barView()->setFrame({0, 0, kBarWidthShare * screen.width, 44});
    contentView()->setFrame({0, 0, screen.width, screen.height - kTabBarHeight - kTopBarsHeight});
    barItemWidth = kBarWidthShare * screen.width / 3;

    struct PageSpec {
        ScreenType type;
        const char* title;
    };
    const PageSpec pages[] = {
        {ScreenTypeMatchHot, MatchListViewController::kHotTitle},
        {ScreenTypeMatchAll, MatchListViewController::kAllTitle},
        {ScreenTypeMatchOver, MatchListViewController::kOverTitle},
    };
    auto& storyboard = Tools::mainStoryboard();
    viewControllers.clear();
    for (const auto& spec : pages) {
        auto page = storyboard.instantiate<UniversalViewController>(MatchListViewController::kStoryboardIdentifier);
        if (!page) continue;
        page->setType(spec.type);
        page->setTitle(spec.title);
        viewControllers.push_back(page);
    }
}

void MatchViewController::viewDidLoad() {
    navigationSettings();
    UniversalNavigationController::viewDidLoad();

    // The bar moves into the navigation bar.
    barView()->removeFromSuperview();
    navigationItem().titleView = barView();

    auto selected = Image::named(kSelectedTabImage).withRenderingMode(Image::Rendering::AlwaysOriginal);
    tabBarItem().selectedImage = selected;
    // The tab shows the item of the navigation stack the root sits in.
    if (auto nav = navigationController()) nav->tabBarItem().selectedImage = selected;
    if (auto tabs = tabBarController())
        tabs->tabBar().barTintColor = ColorExtensions::colorWithHexString(kTabBarColor);
    if (auto nav = navigationController()) nav->navigationBar().backgroundImage = Image::named(kNavigationBackground);
}
