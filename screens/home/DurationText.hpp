#pragma once
#include <optional>
#include <string>

#include "platform/ui/Label.hpp"

// A video's length as the lists show it: "HH:MM:SS   " from an hour on,
// else "MM:SS   " (both end in three blanks); none for a length at or below
// zero or text that is not a number.
std::optional<std::string> durationText(const std::string& seconds);
// Shows the length on the label, or hides the label when there is none.
void showDuration(platform::ui::Label& label, const std::string& seconds);
