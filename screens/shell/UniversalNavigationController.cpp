#include "screens/shell/UniversalNavigationController.hpp"

#include "core/util/UniversalViewController.hpp"
#include "platform/ui/NavigationController.hpp"

void UniversalNavigationController::viewDidLoad() {
    WLNavigationViewController::viewDidLoad();
    selectedIndex.observe([this](const std::int64_t& now, const std::int64_t&) {
        openVCScrollToTopWithCurrentSelectedIndex(now);
    });
    selectedIndex.set(0);
}

void UniversalNavigationController::viewWillAppear(bool animated) {
    WLNavigationViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void UniversalNavigationController::openVCScrollToTopWithCurrentSelectedIndex(std::int64_t index) {
    for (auto& page : viewControllers)
        if (auto p = std::dynamic_pointer_cast<UniversalViewController>(page)) p->setStatusBarClickEvent(false);
    if (index < 0 || index >= static_cast<std::int64_t>(viewControllers.size())) return;
    if (auto p = std::dynamic_pointer_cast<UniversalViewController>(viewControllers[static_cast<std::size_t>(index)]))
        p->setStatusBarClickEvent(true);
}
