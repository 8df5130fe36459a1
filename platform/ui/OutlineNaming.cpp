#include "platform/ui/OutlineNaming.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/foundation/Strings.hpp"
#include "platform/ui/ButtonRoles.hpp"
#include "platform/ui/CircularProgressView.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui::outline {

std::string percent(float p) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(std::lround(p * 100)));
    return buf;
}

namespace {

template <typename T>
bool hasAncestor(const View& v) {
    for (auto p = v.superview(); p; p = p->superview())
        if (dynamic_cast<T*>(p.get())) return true;
    return false;
}

}  // namespace

// Inside a table's row or a collection's cell: read as part of it.
bool inCell(const View& v) { return hasAncestor<TableViewCell>(v) || hasAncestor<CollectionViewCell>(v); }

// The texts a row shows: its labels, fields and progress, in tree order.
std::string rowText(const std::shared_ptr<View>& cell) {
    std::vector<std::string> parts;
    std::function<void(const std::shared_ptr<View>&)> collect = [&](const std::shared_ptr<View>& v) {
        if (v->hidden || v->alpha <= 0.01) return;
        if (auto l = std::dynamic_pointer_cast<Label>(v)) {
            // A duration padded for its picture reads without the padding.
            if (auto t = platform::strings::trim(l->text); !t.empty()) parts.push_back(t);
            return;
        }
        if (std::dynamic_pointer_cast<Button>(v)) return;  // numbered on their own
        if (auto r = std::dynamic_pointer_cast<CircularProgressView>(v)) parts.push_back("ring " + percent(r->progress()));
        if (auto p = std::dynamic_pointer_cast<ProgressView>(v)) parts.push_back("bar " + percent(p->progress()));
        for (auto& s : v->subviews()) collect(s);
    };
    collect(cell);
    std::string out;
    for (auto& p : parts) out += (out.empty() ? "" : " | ") + p;
    // A row is one line: a label's own line breaks read as separators.
    for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at))
        out.replace(at, 1, " / ");
    return out;
}

bool hasTapGesture(const View& v) {
    for (auto& g : v.gestureRecognizers())
        if (g->enabled && g->kind() == GestureRecognizer::Kind::Tap) return true;
    return false;
}

namespace {

// The caption a screen sets with a picture-only button: a label of the
// same parent just under it (centred on it), just to its right, or inside
// it (a clear button laid over a picture and its title).
std::shared_ptr<Label> placedLabel(const Button& b) {
    auto parent = b.superview();
    if (!parent) return nullptr;
    Rect f = b.frame();
    double midX = f.x + f.width / 2, midY = f.y + f.height / 2;
    for (auto& v : parent->subviews()) {
        auto l = std::dynamic_pointer_cast<Label>(v);
        if (!l || l->hidden || l->alpha <= 0.01 || l->text.empty()) continue;
        Rect lf = l->frame();
        bool under = lf.x <= midX && midX <= lf.maxX() && lf.y >= f.maxY() - 4 && lf.y <= f.maxY() + 12;
        bool beside = lf.y <= midY && midY <= lf.maxY() && lf.x >= f.maxX() - 4 && lf.x <= f.maxX() + 12;
        double lx = lf.x + lf.width / 2, ly = lf.y + lf.height / 2;
        bool inside = f.x <= lx && lx <= f.maxX() && f.y <= ly && ly <= f.maxY();
        if (under || beside || inside) return l;
    }
    return nullptr;
}

}  // namespace

// A pager's bar marks its page by an indicator picture behind the page's
// button: in a scrolling row of buttons, the button the picture centres on.
bool isIndicated(const Button& b) {
    auto parent = b.superview();
    if (!parent || !dynamic_cast<ScrollView*>(parent.get())) return false;
    int buttons = 0;
    std::shared_ptr<ImageView> indicator;
    for (auto& v : parent->subviews()) {
        if (dynamic_cast<Button*>(v.get())) ++buttons;
        else if (auto i = std::dynamic_pointer_cast<ImageView>(v); i && !i->hidden && i->alpha > 0.01) indicator = i;
    }
    if (buttons < 2 || !indicator) return false;
    Rect f = b.frame(), i = indicator->frame();
    double x = i.x + i.width / 2, y = i.y + i.height / 2;
    return f.x <= x && x < f.maxX() && f.y <= y && y < f.maxY();
}

// A picture's name as a role (back, share, ...), else the name itself; a
// picture fetched from an address by what it shows, never the address.
std::string pictureText(const std::string& imageName, const View* shownIn) {
    if (imageName.find("://") != std::string::npos || imageName.front() == '/') {
        // A round picture of a person, as a profile's is drawn.
        bool round = shownIn && shownIn->cornerRadius > 0 && shownIn->cornerRadius * 2 >= shownIn->frame().width - 0.5;
        return "[" + fetchedPictureRole(round) + "]";
    }
    auto role = buttonRole(imageName);
    return "[" + (role.empty() ? imageName : role) + "]";
}

// A button by its title, else the caption placed with it, else what its
// picture does, else the picture's name; empty when it shows nothing at all.
std::string buttonName(const Button& b) {
    auto t = b.currentTitle();
    if (!t.empty()) return t;
    if (auto caption = placedLabel(b)) return caption->text;
    if (auto img = b.currentImage(); img && !img->name.empty()) return pictureText(img->name, &b);
    if (auto img = b.backgroundImageForState(b.state()); img && !img->name.empty()) return pictureText(img->name, &b);
    return {};
}

std::string buttonText(const Button& b) {
    auto name = buttonName(b);
    return name.empty() ? "[button]" : name;
}

Captions findCaptions(const std::shared_ptr<Window>& window) {
    Captions c;
    std::vector<std::pair<std::shared_ptr<Label>, Rect>> labels;
    std::vector<std::pair<std::shared_ptr<View>, Rect>> bare;  // tappables with no text of their own
    forEachVisibleView(window, [&](const std::shared_ptr<View>& v, Rect onScreen, Rect clip) {
        if (std::dynamic_pointer_cast<Toast>(v)) return false;
        if (inCell(*v)) return true;
        if (auto b = std::dynamic_pointer_cast<Button>(v)) {
            if (b->currentTitle().empty())
                if (auto l = placedLabel(*b)) {
                    c.of[b.get()] = l->text;
                    c.used.insert(l.get());
                }
            return false;
        }
        if (auto l = std::dynamic_pointer_cast<Label>(v)) {
            if (!l->text.empty()) labels.emplace_back(l, onScreen);
            return false;
        }
        if (hasTapGesture(*v) && !std::dynamic_pointer_cast<Window>(v) && rowText(v).empty())
            bare.emplace_back(v, onScreen.intersection(clip));
        return true;
    });
    for (auto& [v, seen] : bare)
        for (auto& [l, at] : labels) {
            double x = at.x + at.width / 2, y = at.y + at.height / 2;
            if (c.used.count(l.get()) || x < seen.x || x > seen.maxX() || y < seen.y || y > seen.maxY()) continue;
            c.of[v.get()] = l->text;
            c.used.insert(l.get());
            break;
        }
    return c;
}

}  // namespace platform::ui::outline
