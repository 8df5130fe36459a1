#pragma once
#include <optional>

#include "platform/ui/Geometry.hpp"
#include "platform/ui/Observable.hpp"

namespace platform::ui {

// App-wide appearance settings (the proxies the app configures at start).
// Observable so a test or a bar can follow changes; cleared on reset.
class Appearance {
public:
    static Appearance& shared();

    Observable<std::optional<Color>> navigationBarTintColor;     // bar background tint
    Observable<std::optional<Color>> navigationBarItemTintColor; // bar button items
    Observable<std::optional<Color>> navigationBarTitleColor;
    Observable<std::optional<Font>> navigationBarTitleFont;
    Observable<std::optional<Color>> tabBarBackgroundColor;
    Observable<std::optional<Color>> tabBarTintColor;
    Observable<std::optional<Color>> tabBarItemTitleColor;
    Observable<std::optional<Color>> tabBarItemSelectedTitleColor;
    Observable<std::optional<Color>> barButtonItemTitleColor;

    void reset();

private:
    Appearance() = default;
};

}  // namespace platform::ui
