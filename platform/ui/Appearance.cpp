/*
 * Keeps one app-wide set of optional bar colours and fonts, each an Observable, and a reset
 * returns them all to unset.
 */
#include "platform/ui/Appearance.hpp"

#include "platform/foundation/Environment.hpp"

namespace platform::ui {

Appearance& Appearance::shared() {
    // Created on first use and never freed; registering reset() here makes every shared reset
    // clear it.
    static Appearance* a = [] {
        auto* ap = new Appearance();
        platform::shared::onReset([ap] { ap->reset(); });
        return ap;
    }();
    return *a;
}

template <typename T>
static void clear(Observable<std::optional<T>>& o) {
    o.removeAllObservers();
    o.set(std::nullopt);
}

void Appearance::reset() {
    clear(navigationBarTintColor);
    clear(navigationBarItemTintColor);
    clear(navigationBarTitleColor);
    clear(navigationBarTitleFont);
    clear(tabBarBackgroundColor);
    clear(tabBarTintColor);
    clear(tabBarItemTitleColor);
    clear(tabBarItemSelectedTitleColor);
    clear(barButtonItemTitleColor);
}

}  // namespace platform::ui
