/*
 * Builds the one-switch settings page. loadView makes the grouped table, its single cell holding
 * the switch, and the back button. viewDidLoad then flips that button and gives the table a clear
 * footer. The table reaches the page only through cellForRow, which returns the same cell every
 * time. The switch and the back button reach the page through weak references, so a page that is
 * already gone ignores them.
 */
#include "screens/settings/SwitchRowSettingsViewController.hpp"

#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "screens/settings/BackBarButton.hpp"

using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Rect;
using platform::ui::Switch;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

// What the scene lays out: a grouped static table with one row holding the
// switch, and the left bar button.
void SwitchRowSettingsViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    tableView_ = View::make<TableView>(root->bounds(), TableView::Grouped);
    // The table holds the page only weakly as data source and delegate, so it never keeps the page
    // alive.
    auto me = std::static_pointer_cast<SwitchRowSettingsViewController>(shared_from_this());
    std::weak_ptr<SwitchRowSettingsViewController> weak = me;
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));
    cell_ = View::make<TableViewCell>(cellIdentifier_);
    cell_->textLabel()->setText(rowTitle_);
    cell_->selectionStyle = TableViewCell::SelectionNone;
    // The frame is fixed: x 255 plus width 51 puts the switch's right edge at 306 within the row.
    sw_ = View::make<Switch>(Rect{255, 6, 51, 31});
    sw_->addTarget(
        [weak](Control& sender) {
            // The event hands over a Control; the cast holds because this target is only added to
            // sw_, which is a Switch.
            if (auto self = weak.lock()) self->switchChanged(static_cast<Switch&>(sender));
        },
        ControlEvent::ValueChanged, weak);
    cell_->accessoryView = sw_;
    cell_->contentView()->addSubview(sw_);
    root->addSubview(tableView_);
    navigationItem().setLeftBarButtonItem(makeSettingsBackButton([weak] {
        if (auto self = weak.lock()) self->pop();
    }));
}

// Runs after loadView has set the left bar button item, so flipLeftBarButton has a button to act
// on.
void SwitchRowSettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    flipLeftBarButton(navigationItem());
    auto footer = View::make<View>();
    footer->backgroundColor = Color::clear();
    tableView_->setTableFooterView(footer);
}

// Every row gets the same cell_; numberOfRows answers 1, so only one row is ever asked for.
std::shared_ptr<TableViewCell> SwitchRowSettingsViewController::cellForRow(TableView&, platform::ui::IndexPath) {
    return cell_;
}

// Does nothing when the page is not inside a navigation stack.
void SwitchRowSettingsViewController::pop() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
