/*
 * Turns a video length given as text in seconds into the clock text the lists show, and puts it on
 * a label or hides the label.
 */
#include "screens/home/DurationText.hpp"

#include <cinttypes>
#include <cstdio>

#include "platform/foundation/Strings.hpp"

std::optional<std::string> durationText(const std::string& seconds) {
    const std::int64_t s = platform::strings::integerValue(seconds);
    if (s <= 0) return std::nullopt;
    char buf[64];
    if (s >= 3600) {
        // For example, 3725 seconds gives "01:02:05   ", while 125 seconds, being under an hour,
        // gives "02:05   ".
        std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 "   ", s / 3600, (s % 3600) / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 "   ", s / 60, s % 60);
    }
    return std::string(buf);
}

void showDuration(platform::ui::Label& label, const std::string& seconds) {
    label.hidden = false;
    // The label is unhidden first, so a reused label that was hidden for an earlier video shows
    // again once it has a length.
    if (auto text = durationText(seconds)) label.text = *text;
    else label.hidden = true;
}
