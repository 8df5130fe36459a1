#pragma once
#include <memory>

#include "screens/settings/SwitchRowSettingsViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// Push messages on or off: the switch sets or deletes the push tag
// "Push-able" with the push client and records the choice as "BPushTag"
// at once; the push client's answer rewrites the setting later (the app
// delegate). Main thread only.
class PushSettingsViewController : public SwitchRowSettingsViewController {
public:
    PushSettingsViewController() : SwitchRowSettingsViewController("PushCell", kRowTitle) {}

    static constexpr const char* kStoryboardIdentifier = "PushSettingsViewController";
    static constexpr const char* kPushTag = "Push-able";
    static constexpr const char* kPushOn = "Push-able";
    static constexpr const char* kPushOff = "Push-Disable";
    static constexpr const char* kSettingKey = "BPushTag";
    static constexpr const char* kRowTitle = "接收推送消息";
    static constexpr const char* kPermissionHint = "   请在设置中开启推送";

    static void registerScene(platform::ui::Storyboard& storyboard);
    static std::shared_ptr<PushSettingsViewController> instantiate();

    void changePushSettins(platform::ui::Switch& sender);

    void loadView() override;
    void viewWillAppear(bool animated) override;

protected:
    void switchChanged(platform::ui::Switch& sender) override { changePushSettins(sender); }
};
