/*
 * Measures and draws a label's text in its colour.
 */
#include "platform/ui/Label.hpp"

namespace platform::ui {

Size Label::sizeThatFits(Size s) const {
    // Only labels allowing several lines pass the width on for wrapping.
    double maxWidth = numberOfLines == 1 ? 0 : s.width;
    return measureText(text, font, maxWidth, numberOfLines);
}

void Label::draw(DrawingContext& ctx, Rect rect) {
    ctx.setFillColor(textColor);
    ctx.drawText(text, rect);
}

}  // namespace platform::ui
