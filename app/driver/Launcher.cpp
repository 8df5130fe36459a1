/*
 * Lists in a table every screen the command driver can open, and opens the one whose row is
 * tapped. The row count and each cell read CommandDriver::openers() by row index, so row i
 * describes opener i. The controller serves as its own table's data source and delegate.
 */
#include "app/driver/Launcher.hpp"

#include "app/CommandDriver.hpp"
#include "app/driver/ScreenOpening.hpp"

namespace ui = platform::ui;

void Launcher::loadView() {
    ViewController::loadView();
    auto root = view();
    root->backgroundColor = ui::Color::white();
    table_ = ui::View::make<ui::TableView>(root->bounds());
    // shared_from_this requires the launcher to be held by a shared_ptr by the time its view
    // loads.
    table_->setDataSource(std::static_pointer_cast<Launcher>(shared_from_this()));
    table_->setDelegate(std::static_pointer_cast<Launcher>(shared_from_this()));
    root->addSubview(table_);
}

void Launcher::viewWillAppear(bool) {
    auto b = view()->bounds();
    // The table is fitted to the root view's bounds each time the view is about to appear, so it
    // follows a change of size between appearances.
    table_->setFrame({0, 0, b.width, b.height});
}

long Launcher::numberOfRows(ui::TableView&, long) { return static_cast<long>(CommandDriver::openers().size()); }

std::shared_ptr<ui::TableViewCell> Launcher::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("opener");
    if (!cell) cell = ui::View::make<ui::TableViewCell>("opener", ui::TableViewCell::Subtitle);
    // at() throws for a row past the end of the list.
    const auto& o = CommandDriver::openers().at(static_cast<std::size_t>(ip.row));
    cell->textLabel()->text = o.name;
    cell->detailTextLabel()->text = o.help;
    cell->accessoryType = ui::TableViewCell::DisclosureIndicator;
    return cell;
}

void Launcher::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    const auto& list = CommandDriver::openers();
    // A row outside the openers list is ignored.
    if (ip.row < 0 || ip.row >= static_cast<long>(list.size())) return;
    std::string error;
    // The argument is empty, and any error from showScreen is dropped: nothing here prints it.
    screen_opening::showScreen(list[static_cast<std::size_t>(ip.row)], "", error);
}
