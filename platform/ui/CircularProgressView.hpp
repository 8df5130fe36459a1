#pragma once
#include <vector>

#include "platform/ui/View.hpp"

namespace platform::ui {

// A ring that fills clockwise from the top: a track in one colour, the part
// done in another, the ring's width a ratio of its radius. Nothing is drawn;
// the ring keeps its value and records each value it was given and whether
// the change was animated.
class CircularProgressView : public View {
public:
    struct Change {
        float progress = 0;
        bool animated = false;
        bool operator==(const Change&) const = default;
    };

    using View::View;

    Color trackTintColor = Color::white();
    Color progressTintColor = Color::white();
    // The ring's width as a ratio of the radius.
    float thicknessRatio = 0.3f;
    bool roundedCorners = false;

    float progress() const { return progress_; }
    // Clamped to 0..1; a value that is not a number reads as 0.
    void setProgress(float progress, bool animated = false);
    // The values set, in order (the latest thousand or so).
    const std::vector<Change>& changes() const { return changes_; }
    bool lastChangeAnimated() const { return !changes_.empty() && changes_.back().animated; }

private:
    static constexpr std::size_t kChangesKept = 1024;
    float progress_ = 0;
    std::vector<Change> changes_;
};

}  // namespace platform::ui
