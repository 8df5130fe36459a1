/*
 * A swipeable row that draws the shared row hairlines. On systems whose version compares below
 * "7.0", it also tints its background while highlighted.
 */
#include "core/util/UserUniversalCell.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/RowHairlines.hpp"
#include "core/util/StringExtensions.hpp"
#include "platform/foundation/Environment.hpp"

using namespace platform::ui;

// The base highlight handling runs first, and the tint is applied after it.
void UserUniversalCell::setHighlighted(bool highlighted, bool animated) {
    SwipeableTableViewCell::setHighlighted(highlighted, animated);
    changeSelectionColorForSelectedORHiglightedState(highlighted);
}

void UserUniversalCell::changeSelectionColorForSelectedORHiglightedState(bool on) {
    // A result of zero or more against "7.0" returns without touching the background.
    if (StringExtensions::compareNumeric(platform::Environment::current().systemVersion, "7.0") >= 0) return;
    // If the hex text gives no colour, the highlight falls back to white, the same as the plain
    // look.
    backgroundColor = on ? ColorExtensions::colorWithHexString("e5e5e5").value_or(Color::white()) : Color::white();
}

void UserUniversalCell::draw(DrawingContext& ctx, Rect rect) { drawRowHairlines(ctx, rect); }
