#pragma once
#include <memory>

#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

// Shown when start-up leaves the window without a screen: one row a screen
// the driver can open.
class Launcher : public platform::ui::ViewController,
                 public platform::ui::TableViewDataSource,
                 public platform::ui::TableViewDelegate {
public:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    long numberOfRows(platform::ui::TableView&, long) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

private:
    std::shared_ptr<platform::ui::TableView> table_;
};
