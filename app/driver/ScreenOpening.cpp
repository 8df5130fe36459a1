#include "app/driver/ScreenOpening.hpp"

#include <typeinfo>

#include "platform/ui/Application.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Window.hpp"

namespace ui = platform::ui;

namespace screen_opening {

bool showScreen(const CommandDriver::Opener& opener, const std::string& arg, std::string& error) {
    auto window = ui::Application::shared().keyWindow();
    if (!window || !window->topViewController()) {
        error = "there is no screen to open it from";
        return false;
    }
    if (opener.refuse) {
        error = opener.refuse(arg);
        if (!error.empty()) return false;
    }
    auto vc = opener.make(arg);
    if (!vc) {
        error = "the screen \"" + opener.name + "\" could not be made";
        return false;
    }
    auto shown = ui::shownControllers(window);
    std::shared_ptr<ui::NavigationController> nav = shown.navigation;
    if (!nav && shown.top) nav = shown.top->navigationController();
    if (!opener.modal && nav) {
        if (!nav->pushViewController(vc, true)) {
            error = "the navigation stack refused the screen";
            return false;
        }
        return true;
    }
    auto host = shown.top ? shown.top : window->topViewController();
    // A presented screen is closed before the same kind is opened again, as a
    // person cannot reach it from itself.
    auto inside = [](const std::shared_ptr<ui::ViewController>& vc) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(vc);
        return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : vc;
    };
    auto& made = *inside(vc);
    if (opener.modal && host && typeid(made) == typeid(*host)) {
        error = "\"" + opener.name + "\" is open already (back closes it)";
        return false;
    }
    std::shared_ptr<ui::ViewController> presented = vc;
    if (!opener.modal && !std::dynamic_pointer_cast<ui::NavigationController>(vc))
        presented = ui::NavigationController::withRoot(vc);
    if (!host->presentViewController(presented, true)) {
        error = "the screen on top refused to present another";
        return false;
    }
    return true;
}

bool goBack(std::string& error) {
    auto window = ui::Application::shared().keyWindow();
    auto shown = ui::shownControllers(window);
    if (!shown.top) {
        error = "there is no screen";
        return false;
    }
    if (auto nav = shown.navigation) {
        auto top = nav->topViewController();
        auto& ni = top->navigationItem();
        // A screen's own back or close button, where the system's would be.
        if (!ni.leftBarButtonItems.empty()) {
            auto item = ni.leftBarButtonItems.front();
            if (item->tap()) return true;
            if (auto b = std::dynamic_pointer_cast<ui::Button>(item->customView); b && b->tap()) return true;
            error = "the back button takes no touches";
            return false;
        }
        if (nav->viewControllers().size() > 1 && !ni.hidesBackButton) {
            nav->popViewController(true);
            return true;
        }
    }
    // A pushed screen that hides the bar has a back button of its own,
    // which the driver cannot tell from its other buttons; the phone's
    // swipe from the left edge pops it all the same.
    if (!shown.navigation) {
        auto nav = shown.top->navigationController();
        if (nav && nav->viewControllers().size() > 1 && nav->topViewController() == shown.top &&
            !shown.top->navigationItem().hidesBackButton) {
            nav->popViewController(true);
            return true;
        }
    }
    // A presented screen without a bar: its close button is one of its own;
    // the phone's way out of a presented screen is dismissing it.
    for (auto vc = shown.top; vc; vc = vc->parentViewController()) {
        if (vc->presentingViewController()) {
            vc->dismissViewController(true);
            return true;
        }
    }
    error = "there is nothing to go back to";
    return false;
}

}  // namespace screen_opening
