/*
 * Each frame setter reads the frame, changes one field and writes the whole frame back. The right
 * and bottom setters move the view by recomputing left or top from the current width or height;
 * they never resize it. The lookups search one level of subviews by tag, or climb the superview
 * chain to an owning controller.
 */
#include "core/util/ViewAddition.hpp"

namespace ViewAddition {

using platform::ui::Rect;

double Aleft(const View& v) { return v.frame().x; }
void setAleft(View& v, double x) {
    Rect f = v.frame();
    f.x = x;
    v.setFrame(f);
}
double Atop(const View& v) { return v.frame().y; }
void setAtop(View& v, double y) {
    Rect f = v.frame();
    f.y = y;
    v.setFrame(f);
}
double Awidth(const View& v) { return v.frame().width; }
void setAwidth(View& v, double w) {
    Rect f = v.frame();
    f.width = w;
    v.setFrame(f);
}
double Aheight(const View& v) { return v.frame().height; }
void setAheight(View& v, double h) {
    // Skips setFrame when the height is unchanged, unlike the width setter.
    if (h == v.frame().height) return;
    Rect f = v.frame();
    f.height = h;
    v.setFrame(f);
}
Point Aorigin(const View& v) { return v.frame().origin(); }
void setAorigin(View& v, Point p) {
    Rect f = v.frame();
    f.x = p.x;
    f.y = p.y;
    v.setFrame(f);
}
Size size(const View& v) { return v.frame().size(); }
void setSize(View& v, Size s) {
    Rect f = v.frame();
    f.width = s.width;
    f.height = s.height;
    v.setFrame(f);
}
double Aright(const View& v) { return v.frame().maxX(); }
void setAright(View& v, double right) {
    if (right == Aright(v)) return;
    // Example: with width 100, a right of 300 sets left to 200 and keeps the width.
    setAleft(v, right - v.frame().width);
}
double Abottom(const View& v) { return v.frame().maxY(); }
void setAbottom(View& v, double bottom) {
    if (bottom == Abottom(v)) return;
    setAtop(v, bottom - v.frame().height);
}
double centerX(const View& v) { return v.center().x; }
void setCenterX(View& v, double x) { v.setCenter({x, v.center().y}); }
double centerY(const View& v) { return v.center().y; }
void setCenterY(View& v, double y) { v.setCenter({v.center().x, y}); }

std::shared_ptr<View> subviewWithTag(const View& v, int tag) {
    for (auto& s : v.subviews())
        if (s->tag == tag) return s;
    return nullptr;
}

std::shared_ptr<platform::ui::ViewController> viewController(const View& v) {
    // The search starts at the superview, so a view that is itself a controller's root view does
    // not return that controller.
    for (auto s = v.superview(); s; s = s->superview())
        if (auto vc = s->owningViewController()) return vc;
    return nullptr;
}

}  // namespace ViewAddition
