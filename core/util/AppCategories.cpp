/*
 * Hooks two app-wide rules into platform types: the inset text-field rectangle and rotation
 * answered by the top controller.
 */
#include "core/util/AppCategories.hpp"

#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TextField.hpp"

namespace AppCategories {

// Bounds {0, 0, 100, 30} become {10, 0, 80, 30}.
platform::ui::Rect paddedTextRect(platform::ui::Rect b) { return {b.x + 10, b.y, b.width - 20, b.height}; }

void install() {
    platform::ui::TextField::setTextRectRule(&paddedTextRect);
    platform::ui::NavigationController::setRotationFollowsTopController(true);
}

}  // namespace AppCategories
