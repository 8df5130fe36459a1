/*
 * Draws a row's separators over a cleared rect: a white 1 pt line at y = -1 and a light grey one
 * at the rect's height, each w - 10 wide starting at x = 5.
 */
#include "core/util/RowHairlines.hpp"

#include "core/util/ColorExtensions.hpp"

using namespace platform::ui;

void drawRowHairlines(DrawingContext& ctx, Rect rect) {
    const double w = rect.width;
    ctx.setFillColor(Color::clear());
    ctx.fillRect(rect);
    ctx.setLineWidth(1);
    ctx.setStrokeColor(ColorExtensions::colorWithRGBHex(0xffffff));
    ctx.strokeRect({5, -1, w - 10, 1});
    ctx.setStrokeColor(ColorExtensions::colorWithRGBHex(0xe2e2e2));
    ctx.strokeRect({5, rect.height, w - 10, 1});
}
