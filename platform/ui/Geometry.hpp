#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Environment.hpp"
#include "platform/ui/Bitmap.hpp"

namespace platform::ui {

// Geometry in points, kept exactly as the app sets it.
using Size = platform::Size;

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && x < o.maxX() && o.x < maxX() && y < o.maxY() &&
               o.y < maxY();
    }
    // The part both share; empty (at the nearer corner) when they do not meet.
    Rect intersection(const Rect& o) const {
        double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// RGBA, each component 0..1 in single precision as the phone keeps them.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static Color darkGray() { return {1.0f / 3, 1.0f / 3, 1.0f / 3, 1}; }
    static Color lightGray() { return {2.0f / 3, 2.0f / 3, 2.0f / 3, 1}; }
    // Components given 0..255.
    static Color rgb255(int r, int g, int b, float a = 1) {
        return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                static_cast<float>(b) / 255.0f, a};
    }
    Color withAlpha(float a) const { return {red, green, blue, a}; }
    bool operator==(const Color&) const = default;
};

// Scale and rotation (radians) about the view's centre, plus a translation.
struct Transform {
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;
    double tx = 0;
    double ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, sy, 0, 0, 0}; }
    static Transform rotate(double radians) { return {1, 1, radians, 0, 0}; }
    static Transform translate(double x, double y) { return {1, 1, 0, x, y}; }
    Transform rotated(double radians) const {
        Transform t = *this;
        t.rotation += radians;
        return t;
    }
    bool isIdentity() const { return *this == Transform{}; }
    bool operator==(const Transform&) const = default;
};

struct Font {
    std::string name = "Helvetica";
    double size = 17;
    static Font system(double size) { return {"Helvetica", size}; }
    static Font boldSystem(double size) { return {"Helvetica-Bold", size}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// An image the app names or builds, or one the image loader decoded from
// an address (its pixels then set, its name the address).
struct Image {
    enum class Rendering { Automatic, AlwaysOriginal, AlwaysTemplate };
    std::string name;  // resource name or the address it came from
    Size size;
    double scale = 1;
    std::optional<Color> fill;  // images made from a colour
    Rendering rendering = Rendering::Automatic;  // original: drawn in its own colours, not tinted
    std::shared_ptr<const Bitmap> pixels = nullptr;  // decoded pictures only; shared, never changed
    bool operator==(const Image&) const = default;

    static Image named(std::string n, Size s = {}) { return Image{std::move(n), s, 1, std::nullopt}; }
    static Image withColor(Color c, Size s) { return Image{"", s, 1, c}; }
    Image withRenderingMode(Rendering r) const {
        Image copy = *this;
        copy.rendering = r;
        return copy;
    }
};

// A layout constraint's adjustable part: the app moves views by changing
// the constant (and animating the layout).
struct LayoutConstraint {
    double constant = 0;
    double multiplier = 1;
    bool active = true;
};

}  // namespace platform::ui
