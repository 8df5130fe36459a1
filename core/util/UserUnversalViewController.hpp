#pragma once
#include <memory>

#include "core/util/UniversalViewController.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"

// The swipe rules of the screens whose rows reveal buttons when swiped:
// rows open only to their right-hand buttons, and start closing when swiped
// again. Each screen handles its own right-hand button presses. Kept apart
// so a screen built on another screen base can follow the same rules.
class UserSwipeRules : public platform::ui::SwipeableTableViewCellDelegate {
public:
    bool shouldHideUtilityButtonsOnSwipe(platform::ui::SwipeableTableViewCell&) override { return true; }
    bool canSwipeToState(platform::ui::SwipeableTableViewCell&, platform::ui::SwipeCellState state) override {
        return state != platform::ui::SwipeCellState::Left;
    }
    void scrollingToState(platform::ui::SwipeableTableViewCell&, platform::ui::SwipeCellState) override {}
    void didTriggerLeftUtilityButtonWithIndex(platform::ui::SwipeableTableViewCell&, long) override {}
};

// The base of the screens whose rows reveal buttons when swiped.
class UserUnversalViewController : public UniversalViewController, public UserSwipeRules {
public:
    // This screen as a row's swipe delegate (held weakly by the row).
    std::weak_ptr<platform::ui::SwipeableTableViewCellDelegate> swipeDelegate();
};
