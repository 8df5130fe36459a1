#pragma once
#include <functional>
#include <memory>

#include "platform/ui/ImageView.hpp"

// An image view that sends an action to a target when tapped. The target
// is not owned: once it is gone, taps do nothing.
class CustomImageView : public platform::ui::ImageView {
public:
    using ImageView::ImageView;
    // The action; an empty action stands for a target that does not respond.
    using Action = std::function<void(CustomImageView& sender)>;

    // Turns user interaction on, keeps the target and action, and adds a single-tap recogniser.
    void addTarget(std::weak_ptr<const void> target, Action action);
    bool hasTarget() const { return !target_.expired(); }

private:
    void tapped();
    std::weak_ptr<const void> target_;
    Action action_;
};
