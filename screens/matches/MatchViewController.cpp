/*
 * Builds the match tab's root and registers both its own scene and the list page's. On load it
 * declares a pager of three list pages, lets the base class build it, moves the pager bar into the
 * navigation bar and styles the tab.
 */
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
    // navigationSettings runs before UniversalNavigationController::viewDidLoad in viewDidLoad,
    // because the base class builds the pages declared here.
    layOutNavigationBarPager(3);
    // All three pages are the same list scene, told apart only by their screen type.
    makePages({
        {MatchListViewController::kStoryboardIdentifier, ScreenTypeMatchHot, MatchListViewController::kHotTitle},
        {MatchListViewController::kStoryboardIdentifier, ScreenTypeMatchAll, MatchListViewController::kAllTitle},
        {MatchListViewController::kStoryboardIdentifier, ScreenTypeMatchOver, MatchListViewController::kOverTitle},
    });
}

void MatchViewController::viewDidLoad() {
    navigationSettings();
    UniversalNavigationController::viewDidLoad();
    moveBarIntoNavigationBar();
    styleTab(kSelectedTabImage);
}
