#pragma once
#include <memory>
#include <string>

#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

// A settings page that is one switch: a grouped static table of one row
// holding the switch, an empty footer, and the settings' back button.
// Each page says what the row is called and what the switch does.
// Main thread only.
class SwitchRowSettingsViewController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::Switch>& sw() const { return sw_; }

    void pop();

    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override { ViewController::didReceiveMemoryWarning(); }

    long numberOfRows(platform::ui::TableView&, long) override { return 1; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            platform::ui::IndexPath) override;

protected:
    SwitchRowSettingsViewController(std::string cellIdentifier, std::string rowTitle)
        : cellIdentifier_(std::move(cellIdentifier)), rowTitle_(std::move(rowTitle)) {}
    // The user turned the switch.
    virtual void switchChanged(platform::ui::Switch& sender) = 0;

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::Switch> sw_;

private:
    std::string cellIdentifier_;
    std::string rowTitle_;
    std::shared_ptr<platform::ui::TableViewCell> cell_;
};
