#pragma once
#include <memory>
#include <string>

#include "platform/ui/TabBarController.hpp"

namespace platform::ui {
class Storyboard;
}

// The main storyboard's initial scene: the tab bar with the three tab roots
// (home, matches, personal), each at the root of its own navigation stack.
// A tab root is made from its scene when the storyboard has one; until the
// screen of a tab registers its scene, the tab shows a blank screen.
class MainTabBarController : public platform::ui::TabBarController {
public:
    static constexpr const char* kStoryboardIdentifier = "MainTabBarController";

    struct Tab {
        const char* rootIdentifier;
        const char* title;
        const char* image;
    };
    static constexpr Tab kTabs[3] = {
        {"IndexViewController", "首页", "btn_index"},
        {"MatchViewController", "比赛", "btn_match"},
        {"MeViewController", "我的", "btn_me"},
    };

    // Registers this scene and makes it the storyboard's initial one.
    static void registerScene(platform::ui::Storyboard& storyboard);

    void awakeFromNib() override;

    // The root screen of tab i (inside its navigation stack), none outside 0..2.
    std::shared_ptr<platform::ui::ViewController> tabRoot(long i) const;
};
