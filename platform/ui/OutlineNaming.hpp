#pragma once
// How the outline reads views: a row's or cell's texts, a button's name
// (its title, the caption the screen places with it, the role of its
// picture) and the captions that name other views. Used by ScreenOutline.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/ui/Geometry.hpp"

namespace platform::ui {
class Button;
class View;
class Window;
}  // namespace platform::ui

namespace platform::ui::outline {

// A fraction as a whole percentage ("42%").
std::string percent(float p);
// Inside a table's row or a collection's cell: read as part of it.
bool inCell(const View& v);
// The texts a row or cell shows, in tree order, joined into one line.
std::string rowText(const std::shared_ptr<View>& cell);
bool hasTapGesture(const View& v);
// The page button a pager's indicator picture stands behind.
bool isIndicated(const Button& b);
// A picture as "[role]"; shownIn (if any) is the view drawing it.
std::string pictureText(const std::string& imageName, const View* shownIn = nullptr);
// A button's name; empty when it shows nothing at all.
std::string buttonName(const Button& b);
// A button's name, "[button]" when it shows nothing.
std::string buttonText(const Button& b);

// The texts that name another view rather than stand alone: a button's
// caption, and a title laid over a tappable picture (a banner's). They are
// listed once, as the name of what they name.
struct Captions {
    std::map<const View*, std::string> of;  // the named view: its name
    std::set<const View*> used;             // the labels read as names
};

Captions findCaptions(const std::shared_ptr<Window>& window);

}  // namespace platform::ui::outline
