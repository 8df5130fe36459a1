#pragma once
#include <memory>

#include "screens/shell/UniversalNavigationController.hpp"

namespace platform::ui {
class Storyboard;
}

// The match tab's root: a pager of the hot, all and finished match lists,
// whose bar sits in the navigation bar.
class MatchViewController : public UniversalNavigationController {
public:
    static constexpr const char* kStoryboardIdentifier = "MatchViewController";
    static constexpr const char* kSelectedTabImage = "btn_match_pressed";
    static constexpr const char* kTabBarColor = "f1efef";
    static constexpr const char* kNavigationBackground = "nav_background";
    static constexpr double kBarWidthShare = 0.7;
    static constexpr double kTabBarHeight = 49;
    static constexpr double kTopBarsHeight = 64;

    // Registers this scene and the match list page's.
    static void registerScene(platform::ui::Storyboard& storyboard);

    void viewDidLoad() override;
    // The pager's configuration, before it is built.
    void navigationSettings();
};
