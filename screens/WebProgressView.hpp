#pragma once
#include <memory>

#include "platform/ui/View.hpp"

// The thin load-progress bar laid along the bottom edge of the navigation
// bar: a bar view whose width follows the load, faded out once complete.
class WebProgressView : public platform::ui::View {
public:
    static constexpr double kBarAnimationDuration = 0.27;
    static constexpr double kFadeAnimationDuration = 0.27;
    static constexpr double kFadeOutDelay = 0.1;

    static std::shared_ptr<WebProgressView> create(platform::ui::Rect frame);
    explicit WebProgressView(platform::ui::Rect frame) : View(frame) {}

    // The coloured bar inside; the owner colours it.
    const std::shared_ptr<platform::ui::View>& progressBarView() const { return bar_; }

    float progress() const { return progress_; }
    // Clamped to 0..1; at 1 the bar fades out, below it shows again.
    void setProgress(float progress, bool animated);

private:
    std::shared_ptr<platform::ui::View> bar_;
    float progress_ = 0;
};
