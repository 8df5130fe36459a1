/*
 * Hands out the screen as a row's swipe delegate, upcast from its shared pointer and returned
 * weakly.
 */
#include "core/util/UserUnversalViewController.hpp"

std::weak_ptr<platform::ui::SwipeableTableViewCellDelegate> UserUnversalViewController::swipeDelegate() {
    auto self = std::static_pointer_cast<UserUnversalViewController>(shared_from_this());
    return std::static_pointer_cast<platform::ui::SwipeableTableViewCellDelegate>(self);
}
