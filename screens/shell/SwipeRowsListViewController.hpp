#pragma once
#include <memory>
#include <vector>

#include "core/util/UserUnversalViewController.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "screens/shell/VideoRowsListViewController.hpp"

// A list of video rows whose rows reveal buttons when swiped: each row is a
// `Cell` (with kReuseIdentifier, create() and updateCellWithModel) holding
// the screen's swipe buttons, with the screen as its swipe delegate. The
// screen names its buttons and what a press on one does.
template <class Record, class Cell>
class SwipeRowsListViewController : public VideoRowsListViewController<Record>, public UserSwipeRules {
public:
    // The buttons a swiped row shows, a new set for each row.
    virtual std::vector<std::shared_ptr<platform::ui::Button>> rightButtons() const = 0;

    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                           platform::ui::IndexPath ip) override {
        auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(Cell::kReuseIdentifier));
        if (!cell) cell = Cell::create();
        cell->setRightUtilityButtons(rightButtons());
        cell->delegate = std::weak_ptr<platform::ui::SwipeableTableViewCellDelegate>(
            std::dynamic_pointer_cast<platform::ui::SwipeableTableViewCellDelegate>(this->shared_from_this()));
        if (auto record = this->recordAt(ip)) cell->updateCellWithModel(record);
        return cell;
    }
};
