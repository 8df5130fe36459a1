#pragma once
#include <memory>

#include "platform/ui/Label.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// Push messages on or off: the switch sets or deletes the push tag
// "Push-able" with the push client and records the choice as "BPushTag"
// at once; the push client's answer rewrites the setting later (the app
// delegate). A static table of one switch row. Main thread only.
class PushSettingsViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "PushSettingsViewController";
    static constexpr const char* kPushTag = "Push-able";
    static constexpr const char* kPushOn = "Push-able";
    static constexpr const char* kPushOff = "Push-Disable";
    static constexpr const char* kSettingKey = "BPushTag";
    static constexpr const char* kRowTitle = "接收推送消息";
    static constexpr const char* kPermissionHint = "   请在设置中开启推送";

    static void registerScene(platform::ui::Storyboard& storyboard);
    static std::shared_ptr<PushSettingsViewController> instantiate();

    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::Switch>& sw() const { return sw_; }

    void pop();
    void changePushSettins(platform::ui::Switch& sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override { ViewController::didReceiveMemoryWarning(); }

    long numberOfRows(platform::ui::TableView&, long) override { return 1; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            platform::ui::IndexPath) override;

private:
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::TableViewCell> cell_;
    std::shared_ptr<platform::ui::Switch> sw_;
};
