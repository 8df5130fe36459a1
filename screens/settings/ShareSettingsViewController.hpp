#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// Binds or unbinds the user's Weibo account in the sharing kit. A static
// table of one switch row. Main thread only; the kit's answer that comes
// after the screen is gone is dropped.
class ShareSettingsViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "ShareSettingsViewController";
    static constexpr const char* kRowTitle = "新浪微博";
    static constexpr const char* kSuccessMessage = "成功";
    static constexpr const char* kFailureMessage = "失败";

    static void registerScene(platform::ui::Storyboard& storyboard);
    static std::shared_ptr<ShareSettingsViewController> instantiate();

    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::Switch>& sw() const { return sw_; }
    // What the screen wrote to the console, in order.
    const std::vector<std::string>& consoleMessages() const { return console_; }

    void pop();
    void sina(platform::ui::Switch& sender);
    // As the microblog client's request delegate: a finished request drops
    // the stored Weibo authorisation.
    void requestDidFinishLoading();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override { ViewController::didReceiveMemoryWarning(); }

    long numberOfRows(platform::ui::TableView&, long) override { return 1; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            platform::ui::IndexPath) override;

private:
    void log(const std::string& message);

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::TableViewCell> cell_;
    std::shared_ptr<platform::ui::Switch> sw_;
    std::vector<std::string> console_;
};
