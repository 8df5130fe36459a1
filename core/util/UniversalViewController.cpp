/*
 * Runs the app-wide category install once, when this unit's constants are initialised, and gives
 * list screens two footers: a load-more view as wide as the table, or an empty clear view.
 */
#include "core/util/UniversalViewController.hpp"

#include "core/util/AppCategories.hpp"
#include "core/util/LoadingDataView.hpp"

using namespace platform::ui;

namespace {
// The app-wide rules on platform types apply from load time, like categories.
const bool categoriesInstalled = (AppCategories::install(), true);
}  // namespace

// The read only references the load-time flag; the install itself ran when that constant was
// initialised.
UniversalViewController::UniversalViewController() { (void)categoriesInstalled; }

void UniversalViewController::createTableFooter(const std::shared_ptr<TableView>& table) {
    if (!table) return;
    table->setTableFooterView(nullptr);
    // Example: a table 320 pt wide gets a footer rect of x 0, y 0, 320 × 40.
    table->setTableFooterView(LoadingDataView::make({0, 0, table->frame().width, 40}));
}

void UniversalViewController::setExtraCellLineHidden(const std::shared_ptr<TableView>& table) {
    if (!table) return;
    auto empty = View::make<View>();
    empty->backgroundColor = Color::clear();
    table->setTableFooterView(empty);
}
