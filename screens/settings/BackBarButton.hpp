#pragma once
#include <functional>
#include <memory>

#include "platform/ui/BarItems.hpp"

// The settings screens' left bar button as their scenes lay it out: an
// image button whose action pops the screen. The screen flips its custom
// view when it loads.
std::shared_ptr<platform::ui::BarButtonItem> makeSettingsBackButton(std::function<void()> pop);
// Mirrors the left bar button's custom view (the image points the other way).
void flipLeftBarButton(platform::ui::NavigationItem& item);
