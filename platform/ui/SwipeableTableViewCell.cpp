/*
 * Drives a swipeable row between closed, left-open and right-open. The setters number the buttons
 * by position. Every state change goes through moveTo, which tells the delegate before state_
 * changes. Button presses reach the delegate only while their own side is open. prepareForReuse
 * closes the row quietly, so a reused cell always starts closed.
 */
#include "platform/ui/SwipeableTableViewCell.hpp"

namespace platform::ui {

// Tags are reassigned by list position, so three buttons get tags 0, 1 and 2 whatever tags they
// carried before.
void SwipeableTableViewCell::setLeftUtilityButtons(std::vector<std::shared_ptr<Button>> b) {
    left_ = std::move(b);
    for (std::size_t i = 0; i < left_.size(); ++i) left_[i]->tag = static_cast<int>(i);
}

void SwipeableTableViewCell::setRightUtilityButtons(std::vector<std::shared_ptr<Button>> b) {
    right_ = std::move(b);
    for (std::size_t i = 0; i < right_.size(); ++i) right_[i]->tag = static_cast<int>(i);
}

// The button is 44 pt high with a white title and gets no tag here; it is numbered only when the
// finished list is passed to a setter.
void SwipeableTableViewCell::addUtilityButton(std::vector<std::shared_ptr<Button>>& list, Color color,
                                              const std::string& title, double width) {
    auto b = View::make<Button>(Rect{0, 0, width, 44});
    b->backgroundColor = color;
    b->setTitle(title);
    b->setTitleColor(Color::white());
    list.push_back(b);
}

// Asking for the current state returns true without telling the delegate. Otherwise
// scrollingToState runs while cellState() still reports the old state. keep holds the cell alive
// in case the delegate drops its last reference during the callback.
bool SwipeableTableViewCell::moveTo(SwipeCellState state) {
    if (state == state_) return true;
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->scrollingToState(*this, state);
    state_ = state;
    return true;
}

// With no left buttons this does nothing; the animated flag is not read.
void SwipeableTableViewCell::showLeftUtilityButtons(bool) {
    if (!left_.empty()) moveTo(SwipeCellState::Left);
}
void SwipeableTableViewCell::showRightUtilityButtons(bool) {
    if (!right_.empty()) moveTo(SwipeCellState::Right);
}
void SwipeableTableViewCell::hideUtilityButtons(bool) { moveTo(SwipeCellState::Center); }

// With no delegate, or with the row already closed, open buttons stay as they are.
void SwipeableTableViewCell::beginSwipe() {
    auto keep = shared_from_this();
    auto d = delegate.lock();
    if (state_ != SwipeCellState::Center && d && d->shouldHideUtilityButtonsOnSwipe(*this)) hideUtilityButtons(true);
}

// beginSwipe runs before the button and delegate checks, so a refused swipe can still close an
// open row. Center passes both button checks.
bool SwipeableTableViewCell::swipeTo(SwipeCellState state) {
    if (!userInteractionEnabled) return false;
    auto keep = shared_from_this();
    beginSwipe();
    if (state == SwipeCellState::Left && left_.empty()) return false;
    if (state == SwipeCellState::Right && right_.empty()) return false;
    if (auto d = delegate.lock(); d && !d->canSwipeToState(*this, state)) return false;
    return moveTo(state);
}

// With two left buttons open, index 1 reaches the delegate, while index 2 or a closed row returns
// false.
bool SwipeableTableViewCell::pressLeftUtilityButton(long index) {
    if (state_ != SwipeCellState::Left || index < 0 || index >= static_cast<long>(left_.size())) return false;
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->didTriggerLeftUtilityButtonWithIndex(*this, index);
    return true;
}

bool SwipeableTableViewCell::pressRightUtilityButton(long index) {
    if (state_ != SwipeCellState::Right || index < 0 || index >= static_cast<long>(right_.size())) return false;
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->didTriggerRightUtilityButtonWithIndex(*this, index);
    return true;
}

// Resets state_ without calling moveTo, so the delegate hears nothing of it.
void SwipeableTableViewCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    state_ = SwipeCellState::Center;
}

}  // namespace platform::ui
