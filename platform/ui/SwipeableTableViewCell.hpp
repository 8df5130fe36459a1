#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.hpp"
#include "platform/ui/TableViewCell.hpp"

namespace platform::ui {

class SwipeableTableViewCell;

// 0 closed, 1 the left-hand buttons shown, 2 the right-hand buttons shown.
enum class SwipeCellState { Center = 0, Left = 1, Right = 2 };

class SwipeableTableViewCellDelegate {
public:
    virtual ~SwipeableTableViewCellDelegate() = default;
    virtual void didTriggerLeftUtilityButtonWithIndex(SwipeableTableViewCell&, long) {}
    virtual void didTriggerRightUtilityButtonWithIndex(SwipeableTableViewCell&, long) {}
    virtual void scrollingToState(SwipeableTableViewCell&, SwipeCellState) {}
    // Whether open buttons close when the user begins swiping the cell.
    virtual bool shouldHideUtilityButtonsOnSwipe(SwipeableTableViewCell&) { return false; }
    virtual bool canSwipeToState(SwipeableTableViewCell&, SwipeCellState) { return true; }
};

// A row that reveals buttons when swiped sideways.
class SwipeableTableViewCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;

    std::vector<std::shared_ptr<Button>> leftUtilityButtons() const { return left_; }
    std::vector<std::shared_ptr<Button>> rightUtilityButtons() const { return right_; }
    void setLeftUtilityButtons(std::vector<std::shared_ptr<Button>> b);
    void setRightUtilityButtons(std::vector<std::shared_ptr<Button>> b);
    // Appends a coloured button with a title (the component's helper), 75 pt
    // wide unless a screen asks for another width.
    static constexpr double kUtilityButtonWidth = 75;
    static void addUtilityButton(std::vector<std::shared_ptr<Button>>& list, Color color, const std::string& title,
                                 double width = kUtilityButtonWidth);

    std::weak_ptr<SwipeableTableViewCellDelegate> delegate;
    SwipeCellState cellState() const { return state_; }
    bool isUtilityButtonsHidden() const { return state_ == SwipeCellState::Center; }

    void showLeftUtilityButtons(bool animated);
    void showRightUtilityButtons(bool animated);
    void hideUtilityButtons(bool animated);

    // Test drivers. beginSwipe: a finger starts moving the row (open buttons
    // close when the delegate says so). swipeTo: a whole swipe that ends at
    // the state, when it has buttons and the delegate allows it.
    void beginSwipe();
    bool swipeTo(SwipeCellState state);
    bool pressLeftUtilityButton(long index);
    bool pressRightUtilityButton(long index);

    void prepareForReuse() override;

private:
    bool moveTo(SwipeCellState state);
    std::vector<std::shared_ptr<Button>> left_;
    std::vector<std::shared_ptr<Button>> right_;
    SwipeCellState state_ = SwipeCellState::Center;
};

}  // namespace platform::ui
