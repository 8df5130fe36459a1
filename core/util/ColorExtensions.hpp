#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.hpp"

// The app's colour helpers: colours from hex text and from 0-255 parts.
namespace ColorExtensions {

using platform::ui::Color;

// Every "#" is dropped, then the text is read as an unsigned 32-bit hex
// number the way a standard hex scanner reads it: leading white space
// skipped, an optional "0x"/"0X", digits up to the first non-hex
// character. None when no digit can be read. Too many digits saturate at
// 0xFFFFFFFF, as the scanner does.
std::optional<Color> colorWithHexString(const std::string& text);
// 0xRRGGBB; bits 24-31 are ignored; alpha 1.
Color colorWithRGBHex(std::uint32_t hex);

// A 0-255 component as 0-1.
double getFrom(double value);
Color colorWithRealRed(double red, double green, double blue, double alpha);
Color randomColor();
Color randomColorWithAlpha(double alpha);

}  // namespace ColorExtensions
