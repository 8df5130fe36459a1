/*
 * Builds the settings screens' back bar button and mirrors it once it is in place. The button's
 * only action is to call the pop callback it was given.
 */
#include "screens/settings/BackBarButton.hpp"

#include "platform/ui/Control.hpp"

using platform::ui::Button;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Rect;

std::shared_ptr<platform::ui::BarButtonItem> makeSettingsBackButton(std::function<void()> pop) {
    auto button = platform::ui::View::make<Button>(Rect{0, 0, 10, 22});
    button->setImage(platform::ui::Image::named("btn_R"));
    // The callback is moved into the target, so the caller keeps no copy of it. It fires on
    // touch-up inside.
    button->addTarget([pop = std::move(pop)](Control&) { pop(); }, ControlEvent::TouchUpInside);
    return std::make_shared<platform::ui::BarButtonItem>(button);
}

void flipLeftBarButton(platform::ui::NavigationItem& item) {
    auto left = item.leftBarButtonItem();
    if (left && left->customView) left->customView->setTransform(platform::ui::Transform::scale(-1, 1));
}
