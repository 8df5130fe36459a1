#pragma once
#include "platform/ui/Geometry.hpp"
#include "platform/ui/SnapshotPainter.hpp"

namespace platform::ui {

class ButtonPrompt;
class NavigationController;
class TabBarController;
class Toast;

// What the snapshot draws over the screen's views: the navigation bar with
// its title (or title view) and items, the tab bar, toasts, and an alert or
// action sheet. Each as the outline lists it.
namespace snapshot {

constexpr double kStatusBarHeight = 20;
constexpr double kNavigationBarHeight = 44;

void drawNavigationBar(SnapshotPainter& p, NavigationController& nav, Rect navRect);
void drawTabBar(SnapshotPainter& p, TabBarController& tabs, Rect tabRect);
void drawToast(SnapshotPainter& p, const Toast& t, Rect host);
void drawPrompt(SnapshotPainter& p, ButtonPrompt& prompt, Rect screen);

}  // namespace snapshot
}  // namespace platform::ui
