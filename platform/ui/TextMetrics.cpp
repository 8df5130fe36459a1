/*
 * Measures text with the fixed headless metric. A lenient decoder walks the UTF-8 one code point
 * at a time, and per-code-point widths are summed line by line while the widest line and the line
 * count are tracked.
 */
#include "platform/ui/TextMetrics.hpp"

#include <cmath>
#include <vector>

namespace platform::ui {
namespace {

// Decodes one code point; an invalid lead or short sequence counts as one byte.
std::uint32_t next(const std::string& s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte pattern gives the continuation count: 110xxxxx gives 1, 1110xxxx gives 2,
    // 11110xxx gives 3. A continuation byte or a byte of 0xF8 or above gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // A sequence whose last byte would lie past the end counts as one invalid byte.
    if (extra <= 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return b;
    }
    // Keeps the lead's payload bits: 0x1F for 1 extra byte, 0x0F for 2, 0x07 for 3.
    std::uint32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the following bytes are decoded again on their
            // own.
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

// For 17 points, ceil(20.4) gives 21.
double lineHeight(const Font& font) { return std::ceil(font.size * 1.2); }

std::size_t codePointCount(const std::string& utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) next(utf8, i);
    return n;
}

Size measureText(const std::string& utf8, const Font& font, double maxWidth, int maxLines) {
    if (utf8.empty()) return {0, 0};
    double widest = 0;
    double line = 0;
    int lines = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = next(utf8, i);
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;
        }
        // At 17 points, an ASCII code point is 8.5 wide and any other is 17.
        double w = (cp < 0x80 ? 0.5 : 1.0) * font.size;
        // line > 0 means a code point wider than maxWidth still takes its own line instead of
        // making an empty one.
        if (maxWidth > 0 && line > 0 && line + w > maxWidth) {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
        }
        line += w;
    }
    widest = std::max(widest, line);
    // Only the height is clamped; the width still counts every line. For "ab\ncd" at 10 points the
    // result is {10, 24}.
    if (maxLines > 0 && lines > maxLines) lines = maxLines;
    return {std::ceil(widest), lines * lineHeight(font)};
}

}  // namespace platform::ui
