#pragma once
#include "platform/ui/SwipeableTableViewCell.hpp"

// The swipeable row base: draws its own hairlines, and before system
// version 7.0 shows its highlight as a light grey background.
class UserUniversalCell : public platform::ui::SwipeableTableViewCell {
public:
    using SwipeableTableViewCell::SwipeableTableViewCell;
    void setHighlighted(bool highlighted, bool animated) override;
    void changeSelectionColorForSelectedORHiglightedState(bool on);
    void draw(platform::ui::DrawingContext& ctx, platform::ui::Rect rect) override;
};
