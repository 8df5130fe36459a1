#pragma once
#include "platform/ui/Geometry.hpp"

// App-wide rules on platform types: every text field draws and edits its
// text 10 pt in from each side, and every navigation controller answers
// the rotation questions with its top screen's answers. Installed once
// when the program starts (the screen base's translation unit does it at
// load time, so any program with screens has them); install() may be
// called again safely.
namespace AppCategories {

void install();
// The padded text and editing rectangle of a field with these bounds.
platform::ui::Rect paddedTextRect(platform::ui::Rect bounds);

}  // namespace AppCategories
