#include "platform/ui/CircularProgressView.hpp"

#include <algorithm>

namespace platform::ui {

void CircularProgressView::setProgress(float progress, bool animated) {
    progress_ = progress != progress ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    // A long download sets its ring many times a second: keep the latest.
    if (changes_.size() >= kChangesKept) changes_.erase(changes_.begin(), changes_.begin() + kChangesKept / 2);
    changes_.push_back({progress_, animated});
}

}  // namespace platform::ui
