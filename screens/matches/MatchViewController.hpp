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

    // Registers this scene and the match list page's.
    static void registerScene(platform::ui::Storyboard& storyboard);

    void viewDidLoad() override;
    // The pager's configuration, before it is built.
    void navigationSettings();
};
