#pragma once
#include <memory>

#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"

// Frame conveniences and lookups on views (all in points).
namespace ViewAddition {

using platform::ui::Point;
using platform::ui::Size;
using platform::ui::View;

double Aleft(const View& v);
void setAleft(View& v, double x);
double Atop(const View& v);
void setAtop(View& v, double y);
double Awidth(const View& v);
void setAwidth(View& v, double w);
double Aheight(const View& v);
void setAheight(View& v, double h);  // no change when equal
Point Aorigin(const View& v);
void setAorigin(View& v, Point p);
Size size(const View& v);
void setSize(View& v, Size s);
double Aright(const View& v);
void setAright(View& v, double right);  // moves the view; no change when equal
double Abottom(const View& v);
void setAbottom(View& v, double bottom);  // moves the view; no change when equal
double centerX(const View& v);
void setCenterX(View& v, double x);
double centerY(const View& v);
void setCenterY(View& v, double y);

// The view itself when it is a T, else the first T depth first through
// the subviews in order; none without a match.
template <typename T>
std::shared_ptr<T> descendantOrSelfWithClass(const std::shared_ptr<View>& v) {
    return v ? v->find<T>() : nullptr;
}
// The first direct subview with the tag (direct subviews only).
std::shared_ptr<View> subviewWithTag(const View& v, int tag);
// Up the superview chain from the superview: the controller of the first
// view that is a controller's root view.
std::shared_ptr<platform::ui::ViewController> viewController(const View& v);

}  // namespace ViewAddition
