/*
 * Turns hex text or 0-255 components into platform colours. colorWithHexString strips and scans
 * the text, then passes the 32-bit value to colorWithRGBHex, which splits it into three bytes.
 */
#include "core/util/ColorExtensions.hpp"

#include <cctype>
#include <cstdlib>

#include "platform/foundation/Strings.hpp"

namespace ColorExtensions {
using platform::strings::hexDigit;

std::optional<Color> colorWithHexString(const std::string& text) {
    std::string s;
    for (char c : text)
        if (c != '#') s += c;
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // "0x" counts as a prefix only when a hex digit follows; "0" alone is a number.
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hexDigit(s[i + 2]) >= 0)
        i += 2;
    // The value never goes beyond 0xFFFFFFFF + 1, so multiplying it by 16 cannot overflow 64 bits;
    // for example, "1FFFFFFFF" reaches 0x100000000 and stays there.
    std::uint64_t value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        int d = hexDigit(s[i]);
        if (d < 0) break;
        any = true;
        value = value * 16 + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1;  // stays saturated, never wraps
    }
    if (!any) return std::nullopt;
    // The extra one only marks saturation and is cut back to 0xFFFFFFFF here.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    return colorWithRGBHex(static_cast<std::uint32_t>(value));
}

Color colorWithRGBHex(std::uint32_t hex) {
    // Each part is one byte over 255: 0x336699 gives 51/255 = 0.2, 102/255 = 0.4 and 153/255 =
    // 0.6.
    auto part = [](std::uint32_t v) { return static_cast<float>(v & 0xFF) / 255.0f; };
    return {part(hex >> 16), part(hex >> 8), part(hex), 1.0f};
}

double getFrom(double value) { return value / 255.0; }

Color colorWithRealRed(double red, double green, double blue, double alpha) {
    return {static_cast<float>(getFrom(red)), static_cast<float>(getFrom(green)), static_cast<float>(getFrom(blue)),
            static_cast<float>(alpha)};
}

Color randomColor() { return randomColorWithAlpha(1); }

Color randomColorWithAlpha(double alpha) {
    // random() yields 0 to 2147483647, so each part lies between 0 and 1.
    auto part = [] { return static_cast<float>(static_cast<double>(random()) / 2147483647.0); };
    float r = part(), g = part(), b = part();
    return {r, g, b, static_cast<float>(alpha)};
}

}  // namespace ColorExtensions
