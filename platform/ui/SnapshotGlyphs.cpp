/*
 * Draws small line pictures of a button's role, looked up by exact role name in a fixed table.
 * drawRoleGlyph moves and scales the painter's context so a unit square fills the largest square
 * centred in the rect, sets colour, stroke width and round ends, then calls the glyph, which
 * builds its path in unit coordinates and strokes or fills it. Save and restore around the call
 * keep the scale and styles from reaching later drawing.
 */
#include "platform/ui/SnapshotGlyphs.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace platform::ui::snapshot {

namespace {

constexpr double kPi = std::numbers::pi;

// Each glyph draws into a square of side 1 at the origin (y down), in
// strokes of width `line` unless it fills.
using Glyph = void (*)(cairo_t* cr, double line);

// A point in the unit square, y growing downwards.
struct Vertex {
    double x, y;
};
using Polyline = std::initializer_list<Vertex>;

// Adds each polyline to the path as its own open sub-path; the caller closes,
// strokes or fills.
void polylines(cairo_t* cr, std::initializer_list<Polyline> lines) {
    for (const Polyline& line : lines) {
        bool first = true;
        for (Vertex pt : line) {
            (first ? cairo_move_to : cairo_line_to)(cr, pt.x, pt.y);
            first = false;
        }
    }
}

void chevron(cairo_t* cr, bool left) {
    // The tip points the way the chevron faces: left for back, right for forward.
    double tip = left ? 0.3 : 0.7, open = left ? 0.65 : 0.35;
    polylines(cr, {{{open, 0.15}, {tip, 0.5}, {open, 0.85}}});
    cairo_stroke(cr);
}

void back(cairo_t* cr, double) { chevron(cr, true); }
void forward(cairo_t* cr, double) { chevron(cr, false); }

void clockFace(cairo_t* cr, double) {
    cairo_arc(cr, 0.5, 0.5, 0.38, 0, 2 * kPi);
    // The move to the hands' start begins a new sub-path, so no line joins the rim to them.
    polylines(cr, {{{0.5, 0.25}, {0.5, 0.5}, {0.68, 0.6}}});
    cairo_stroke(cr);
}

void gear(cairo_t* cr, double line) {
    // Eight spokes 45 degrees apart, from radius 0.3 out to 0.45.
    for (int k = 0; k < 8; ++k) {
        double a = k * kPi / 4;
        cairo_move_to(cr, 0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a));
        cairo_line_to(cr, 0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a));
    }
    // The spokes are stroked alone at 1.6 times the width; restore brings the width back for the
    // rings.
    cairo_save(cr);
    cairo_set_line_width(cr, line * 1.6);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Each circle starts its own sub-path so no line runs from the previous point to it.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.5, 0.5, 0.3, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.5, 0.5, 0.11, 0, 2 * kPi);
    cairo_stroke(cr);
}

void share(cairo_t* cr, double) {
    // A tray with an arrow leaving it upwards.
    polylines(cr, {{{0.35, 0.42}, {0.22, 0.42}, {0.22, 0.9}, {0.78, 0.9}, {0.78, 0.42}, {0.65, 0.42}},
                   {{0.5, 0.62}, {0.5, 0.08}},
                   {{0.35, 0.22}, {0.5, 0.08}, {0.65, 0.22}}});
    cairo_stroke(cr);
}

void scanFrame(cairo_t* cr, double) {
    // Four corners of a frame and the scan line across it.
    const double a = 0.12, b = 0.88, l = 0.25;
    const Vertex corners[] = {{a, a}, {b, a}, {a, b}, {b, b}};
    for (auto [x, y] : corners) {
        // Each arm points inwards along its edge: the corner at (0.12, 0.12) runs from (0.37,
        // 0.12) to (0.12, 0.37).
        double dx = x < 0.5 ? l : -l, dy = y < 0.5 ? l : -l;
        polylines(cr, {{{x + dx, y}, {x, y}, {x, y + dy}}});
    }
    polylines(cr, {{{0.22, 0.5}, {0.78, 0.5}}});
    cairo_stroke(cr);
}

void cross(cairo_t* cr, double) {
    polylines(cr, {{{0.2, 0.2}, {0.8, 0.8}}, {{0.8, 0.2}, {0.2, 0.8}}});
    cairo_stroke(cr);
}

void play(cairo_t* cr, double) {
    polylines(cr, {{{0.3, 0.18}, {0.82, 0.5}, {0.3, 0.82}}});
    cairo_close_path(cr);
    cairo_fill(cr);
}

void pause(cairo_t* cr, double) {
    cairo_rectangle(cr, 0.25, 0.18, 0.16, 0.64);
    cairo_rectangle(cr, 0.59, 0.18, 0.16, 0.64);
    cairo_fill(cr);
}

void download(cairo_t* cr, double) {
    polylines(cr, {{{0.5, 0.1}, {0.5, 0.68}}, {{0.28, 0.46}, {0.5, 0.68}, {0.72, 0.46}}, {{0.15, 0.88}, {0.85, 0.88}}});
    cairo_stroke(cr);
}

void reload(cairo_t* cr, double) {
    // Runs from -60 degrees round to 288 degrees, leaving a gap at the upper right.
    cairo_arc(cr, 0.5, 0.52, 0.32, -kPi / 3, 1.6 * kPi);
    cairo_stroke(cr);
    // The arrow head at the arc's start.
    double x = 0.5 + 0.32 * std::cos(-kPi / 3), y = 0.52 + 0.32 * std::sin(-kPi / 3);
    polylines(cr, {{{x - 0.16, y - 0.06}, {x + 0.02, y - 0.02}, {x + 0.02, y - 0.2}}});
    cairo_stroke(cr);
}

void more(cairo_t* cr, double) {
    // Filled as one path, so all three dots take a single fill.
    for (double x : {0.2, 0.5, 0.8}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, 0.5, 0.08, 0, 2 * kPi);
    }
    cairo_fill(cr);
}

void bubble(cairo_t* cr, double) {
    // A speech bubble with its tail at the lower left.
    polylines(cr, {{{0.15, 0.2}, {0.85, 0.2}, {0.85, 0.68}, {0.42, 0.68}, {0.25, 0.85}, {0.28, 0.68}, {0.15, 0.68}}});
    cairo_close_path(cr);
    cairo_stroke(cr);
}

void person(cairo_t* cr, double) {
    cairo_arc(cr, 0.5, 0.32, 0.17, 0, 2 * kPi);
    cairo_stroke(cr);
    // The stroke cleared the path; the shoulders are the upper half of a circle centred below the
    // head, with y growing downwards.
    cairo_arc(cr, 0.5, 0.95, 0.33, kPi, 2 * kPi);
    cairo_stroke(cr);
}

void screen(cairo_t* cr, double) {
    cairo_rectangle(cr, 0.12, 0.2, 0.76, 0.5);
    polylines(cr, {{{0.35, 0.85}, {0.65, 0.85}}, {{0.5, 0.7}, {0.5, 0.85}}});
    cairo_stroke(cr);
}

void live(cairo_t* cr, double) {
    // A dot sending out waves both ways.
    cairo_arc(cr, 0.5, 0.5, 0.09, 0, 2 * kPi);
    cairo_fill(cr);
    for (double r : {0.22, 0.38}) {
        cairo_new_sub_path(cr);
        // Arcs of 90 degrees opening right, then left, at two radii.
        cairo_arc(cr, 0.5, 0.5, r, -kPi / 4, kPi / 4);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0.5, 0.5, r, 3 * kPi / 4, 5 * kPi / 4);
    }
    cairo_stroke(cr);
}

void shield(cairo_t* cr, double) {
    // From the top point to the upper right, then two curves down to the bottom point and back up
    // to the upper left.
    polylines(cr, {{{0.5, 0.1}, {0.82, 0.22}}});
    cairo_curve_to(cr, 0.82, 0.6, 0.7, 0.78, 0.5, 0.9);
    cairo_curve_to(cr, 0.3, 0.78, 0.18, 0.6, 0.18, 0.22);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

// Several names share a glyph; the first entry whose name matches exactly, case included, is used.
const std::pair<const char*, Glyph> kGlyphs[] = {
    {"back", back},          {"forward", forward},   {"clock", clockFace}, {"history", clockFace},
    {"watch later", clockFace}, {"settings", gear},  {"share", share},     {"scan", scanFrame},
    {"close", cross},        {"stop", cross},        {"play", play},       {"pause", pause},
    {"download", download},  {"reload", reload},     {"more", more},       {"comments", bubble},
    {"comment overlay", bubble}, {"me", person},     {"TV", screen},       {"live", live},
    {"privacy", shield},
};

}  // namespace

bool drawRoleGlyph(SnapshotPainter& p, const std::string& role, Rect r, Color c, double alpha) {
    auto it = std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](auto& g) { return role == g.first; });
    // An unknown role or an empty rect draws nothing and returns false, so the caller can draw
    // text instead.
    if (it == std::end(kGlyphs) || r.width <= 0 || r.height <= 0) return false;
    const double side = std::min(r.width, r.height);
    cairo_t* cr = p.cr();
    p.save();
    cairo_translate(cr, r.midX() - side / 2, r.midY() - side / 2);
    cairo_scale(cr, side, side);
    // Aims at 2 points whatever the size: side 24 gives 0.083 units, or 2 points; side 10 is held
    // to 0.12, or 1.2 points; side 100 to 0.04, or 4 points.
    const double line = std::clamp(2.0 / side, 0.04, 0.12);
    cairo_set_line_width(cr, line);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    p.color(c, alpha);
    // Clears any path the painter left, so the glyph starts from nothing.
    cairo_new_path(cr);
    it->second(cr, line);
    p.restore();
    return true;
}

}  // namespace platform::ui::snapshot
