#pragma once
#include <memory>

#include "platform/ui/Geometry.hpp"
#include "platform/ui/SnapshotPainter.hpp"

namespace platform::ui {

class SwipeableTableViewCell;
class View;

// How the snapshot draws a view of each kind: its background, then what
// the kind shows (a picture, a button's picture and title, a label's text,
// a field, a switch, progress, a spinner), then its custom drawing and border.
namespace snapshot {

// One view at its place on the screen, without its subviews.
void drawView(SnapshotPainter& p, const std::shared_ptr<View>& v, Rect onScreen);
// Whether the view's subviews are its own business (a button's or a
// field's parts are drawn with it).
bool drawsItsOwnParts(const View& v);
// A view and its visible subviews, for a view that is not in the window's
// tree (a navigation bar's title view or a bar item's view), placed at onScreen.
void drawTree(SnapshotPainter& p, const std::shared_ptr<View>& v, Rect onScreen, Rect clip);
// The buttons a swiped row has revealed, over the side of the row they came
// out of; the row itself is drawn by the walk.
void drawRevealedButtons(SnapshotPainter& p, const SwipeableTableViewCell& cell, Rect row);

}  // namespace snapshot
}  // namespace platform::ui
