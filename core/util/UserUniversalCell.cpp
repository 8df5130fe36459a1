#include "core/util/UserUniversalCell.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/StringExtensions.hpp"
#include "platform/foundation/Environment.hpp"

using namespace platform::ui;

void UserUniversalCell::setHighlighted(bool highlighted, bool animated) {
    SwipeableTableViewCell::setHighlighted(highlighted, animated);
    changeSelectionColorForSelectedORHiglightedState(highlighted);
}

void UserUniversalCell::changeSelectionColorForSelectedORHiglightedState(bool on) {
    if (StringExtensions::compareNumeric(platform::Environment::current().systemVersion, "7.0") >= 0) return;
    backgroundColor = on ? ColorExtensions::colorWithHexString("e5e5e5").value_or(Color::white()) : Color::white();
}

void UserUniversalCell::draw(DrawingContext& ctx, Rect rect) {
    double w = rect.width, h = rect.height;
    ctx.setFillColor(Color::clear());
    ctx.fillRect(rect);
    ctx.setStrokeColor(ColorExtensions::colorWithRGBHex(0xffffff));
    ctx.strokeRect({5, -1, w - 10, 1});
    ctx.setStrokeColor(ColorExtensions::colorWithRGBHex(0xe2e2e2));
    ctx.strokeRect({5, h, w - 10, 1});
}
