#pragma once
#include <string>

#include "platform/ui/TextMetrics.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

class Label : public View {
public:
    explicit Label(Rect frame = {}) : View(frame) { opaque = false; }

    std::string text;
    Color textColor = Color::black();
    Font font = Font::system(17);
    TextAlignment textAlignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0: as many as the text needs
    bool adjustsFontSizeToFitWidth = false;
    std::optional<Color> highlightedTextColor;
    bool highlighted = false;

    void setText(std::string t) { text = std::move(t); }
    // Measured with the fixed headless metric, wrapping at the width when
    // several lines are allowed.
    Size sizeThatFits(Size s) const override;
    void draw(DrawingContext& ctx, Rect rect) override;
};

}  // namespace platform::ui
