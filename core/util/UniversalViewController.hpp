#pragma once
#include <cstdint>
#include <memory>

#include "core/util/ScreenType.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

// The base of nearly every screen: its mode (type) and the two table
// footers the list screens use.
class UniversalViewController : public platform::ui::ViewController {
public:
    UniversalViewController();

    std::int32_t type() const { return type_; }
    void setType(std::int32_t t) { type_ = t; }

    // Replaces the table's footer by a fresh load-more footer, the table's
    // current width and 40 pt high.
    void createTableFooter(const std::shared_ptr<platform::ui::TableView>& table);
    // An empty clear footer, so no separators are drawn below the last row.
    void setExtraCellLineHidden(const std::shared_ptr<platform::ui::TableView>& table);
    // The pager's hook for status-bar taps; list screens set their table's
    // scrolls-to-top flag to the value. The base does nothing.
    virtual void setStatusBarClickEvent(bool) {}

    // Deliberately not the toolkit's: nothing to wake.
    void awakeFromNib() override {}

private:
    std::int32_t type_ = 0;
};
