#pragma once
#include <memory>
#include <string>
#include <vector>

#include "screens/settings/SwitchRowSettingsViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// Binds or unbinds the user's Weibo account in the sharing kit. Main
// thread only; the kit's answer that comes after the screen is gone is
// dropped.
class ShareSettingsViewController : public SwitchRowSettingsViewController {
public:
    ShareSettingsViewController() : SwitchRowSettingsViewController("WeiboCell", kRowTitle) {}

    static constexpr const char* kStoryboardIdentifier = "ShareSettingsViewController";
    static constexpr const char* kRowTitle = "新浪微博";
    static constexpr const char* kSuccessMessage = "成功";
    static constexpr const char* kFailureMessage = "失败";

    static void registerScene(platform::ui::Storyboard& storyboard);
    static std::shared_ptr<ShareSettingsViewController> instantiate();

    // What the screen wrote to the console, in order.
    const std::vector<std::string>& consoleMessages() const { return console_; }

    void sina(platform::ui::Switch& sender);
    // As the microblog client's request delegate: a finished request drops
    // the stored Weibo authorisation.
    void requestDidFinishLoading();

    void viewWillAppear(bool animated) override;

protected:
    void switchChanged(platform::ui::Switch& sender) override { sina(sender); }

private:
    void log(const std::string& message);

    std::vector<std::string> console_;
};
