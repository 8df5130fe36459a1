#pragma once
#include <string>

#include "platform/ui/Geometry.hpp"

namespace platform::ui {

// The headless text metric, fixed so that sizes computed from text are
// testable: a code point below U+0080 is 0.5 em wide, any other code point
// (Chinese and the rest) 1 em; a line is ceil(1.2 em) high. Text wraps at
// any code point when it would pass maxWidth (0 = no limit) and at "\n".
// The width returned is the widest line, rounded up to a whole point;
// maxLines 0 means no limit.
Size measureText(const std::string& utf8, const Font& font, double maxWidth = 0, int maxLines = 0);
double lineHeight(const Font& font);
// The number of code points (invalid bytes count one each).
std::size_t codePointCount(const std::string& utf8);

}  // namespace platform::ui
