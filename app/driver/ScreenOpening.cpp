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

namespace {

// What a person reads on a back or close button.
bool readsBackOrClose(const std::string& text) {
    static const char* const kNames[] = {"[back]", "[close]", "返回", "关闭"};
    for (auto* name : kNames)
        if (text == name) return true;
    return false;
}

// Taps a bar item or a button of the outline; false when it takes no touch.
bool tapItem(const ui::OutlineItem& item) {
    if (item.kind == ui::OutlineItem::Kind::BarButton) {
        if (item.barButton->tap()) return true;
        auto b = std::dynamic_pointer_cast<ui::Button>(item.barButton->customView);
        return b && b->tap();
    }
    auto b = std::dynamic_pointer_cast<ui::Button>(item.view);
    return b && b->tap();
}

}  // namespace

bool goBack(std::string& error) {
    auto window = ui::Application::shared().keyWindow();
    auto outline = ui::ScreenOutline::capture(window);
    auto& shown = outline.controllers();
    if (!shown.top) {
        error = "there is no screen";
        return false;
    }
    // The bar's left item: the screen's own back or close button, or the
    // system's back button where the screen has none.
    if (shown.navigation) {
        for (auto& item : outline.items())
            if (item.kind == ui::OutlineItem::Kind::BarButton) {
                auto& ni = shown.navigation->topViewController()->navigationItem();
                bool left = !ni.leftBarButtonItems.empty() ? item.barButton == ni.leftBarButtonItems.front()
                                                           : item.text == ui::systemBackTitle(*shown.navigation);
                if (!left) continue;
                if (tapItem(item)) return true;
                error = "the back button takes no touches";
                return false;
            }
    }
    // Elsewhere on the bar or on the screen: a button reading back or close.
    auto onTop = shown.top->isViewLoaded() ? shown.top->view() : nullptr;
    for (auto& item : outline.items()) {
        bool candidate = item.kind == ui::OutlineItem::Kind::BarButton ||
                         (item.kind == ui::OutlineItem::Kind::Button && onTop && item.view->isDescendantOf(*onTop));
        if (candidate && readsBackOrClose(item.text)) {
            if (tapItem(item)) return true;
            error = "[" + std::to_string(item.number) + "] \"" + item.text + "\" takes no touches";
            return false;
        }
    }
    error = "the screen shows no back or close button";
    return false;
}

}  // namespace screen_opening
