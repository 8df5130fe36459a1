/*
 * Draws single views for the screen snapshot and walks view trees. drawView lays down a view in
 * layers: its background, then any picture from a source, then what its concrete type shows, then
 * its recorded commands, then its border. The type is tested with dynamic casts in a fixed order,
 * and the first match wins. drawTree clips each view to the clip passed down to it and narrows
 * that clip for views that clip and for scroll views. It does not descend into buttons or fields,
 * whose parts drawView has already drawn.
 */
#include "platform/ui/SnapshotViews.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/ButtonRoles.hpp"
#include "platform/ui/CircularProgressView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SnapshotGlyphs.hpp"
#include "platform/ui/SnapshotPictures.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TextField.hpp"

namespace platform::ui::snapshot {

namespace {

using P = SnapshotPainter;

// A button's picture that is not at hand: the placeholder, with what the
// button does drawn (else written) on it when it has no title of its own.
void missingButtonPicture(P& p, const Image& img, Rect r, bool untitled, double a) {
    // The corner radius is a quarter of the height, at most 4.
    p.fill(r, P::kPlaceholder, std::min(4.0, r.height / 4), a);
    // The role is looked up only for an untitled button, so a titled one shows just the grey
    // placeholder. The glyph goes in the rect inset by a fifth on each side; when there is no
    // glyph, the role's name is written in white at a third of the height, held between 7 and 10,
    // on up to two lines.
    auto role = untitled ? buttonRole(img.name) : std::string();
    if (!role.empty() && !drawRoleGlyph(p, role, r.insetBy(r.width / 5, r.height / 5), Color::white(), a))
        p.text(role, r.insetBy(1, 1), Font::system(std::clamp(r.height / 3, 7.0, 10.0)), Color::white(),
               TextAlignment::Center, 2, true, a);
}

void drawButton(P& p, Button& b, Rect r, double a) {
    // The background image is stretched over the whole button rect.
    if (auto bg = b.backgroundImageForState(b.state())) p.image(*bg, r, a);
    auto title = b.currentTitle();
    if (auto img = b.currentImage()) {
        // By default the picture gets a square of the shorter side. With a title, the square is at
        // most a third of the width and sits 2 points from the left: a 90x30 titled button gets a
        // 30-point square at x + 2.
        double side = std::min(r.width, r.height);
        if (!title.empty()) side = std::min(side, r.width / 3);
        Rect ir{r.x + (title.empty() ? (r.width - side) / 2 : 2), r.y + (r.height - side) / 2, side, side};
        // A picture whose natural size fits is drawn at that size, centred in the whole button,
        // even when there is a title.
        if (img->size.width > 0 && img->size.height > 0 && img->size.width <= r.width && img->size.height <= r.height)
            ir = {r.midX() - img->size.width / 2, r.midY() - img->size.height / 2, img->size.width, img->size.height};
        if (p.canDraw(*img)) p.image(*img, ir, a);
        else missingButtonPicture(p, *img, ir, title.empty(), a);
    }
    if (title.empty()) return;
    auto label = b.titleLabel();
    Font font = label ? label->font : Font::system(15);
    const auto& c = b.contentEdgeInsets;
    const auto& t = b.titleEdgeInsets;
    // The title area is r minus both the content insets and the title insets on each side.
    Rect tr{r.x + c.left + t.left, r.y + c.top + t.top, r.width - c.left - c.right - t.left - t.right,
            r.height - c.top - c.bottom - t.top - t.bottom};
    // As the title label says: its lines (a long title wraps rather than
    // losing both ends) and its alignment (centred unless the screen says otherwise).
    int lines = label ? label->numberOfLines : 1;
    TextAlignment align = label ? label->textAlignment : TextAlignment::Center;
    // Only the system's own buttons fade when disabled; a custom one keeps its colours.
    bool faded = !b.enabled() && b.buttonType() == Button::Type::System;
    p.text(title, tr, font, b.currentTitleColor(), align, lines, true, faded ? a * 0.5 : a);
}

void drawField(P& p, TextField& f, Rect r, double a) {
    // Any nonzero border style draws a hairline; style 3 also rounds its corners to 5.
    if (f.borderStyle != 0) p.stroke(r, P::kHairline, 1, f.borderStyle == 3 ? 5 : 0, a);
    Rect tr = f.textRectForBounds({r.x, r.y, r.width, r.height});
    // When textRectForBounds hands back the bounds unchanged, the text is kept 4 points in from
    // each side.
    if (tr == Rect{r.x, r.y, r.width, r.height}) tr = r.insetBy(4, 0);
    if (!f.text().empty()) {
        // Secure entry shows one star per byte, so a multi-byte character shows as several stars.
        std::string shown = f.secureTextEntry ? std::string(f.text().size(), '*') : f.text();
        p.text(shown, tr, f.font, f.textColor, f.textAlignment, 1, true, a);
    } else {
        p.text(f.placeholder, tr, f.font, P::kHairline, f.textAlignment, 1, true, a);
    }
}

void drawSwitch(P& p, Switch& s, Rect r, double a) {
    // The pill is always 51x31 at the frame's top-left, whatever the frame's size. A radius of
    // 15.5, half its height, gives it fully round ends.
    Rect pill{r.x, r.y, 51, 31};
    Color on = s.onTintColor.value_or(Color{0.3f, 0.85f, 0.39f, 1});
    if (s.isOn()) {
        p.fill(pill, on, 15.5, a);
    } else {
        p.fill(pill, Color::white(), 15.5, a);
        p.stroke(pill, P::kHairline, 1.5, 15.5, a);
    }
    // The 27-point knob sits 2 points in from the end: when on, at maxX − 29, which is x + 22.
    Rect knob{s.isOn() ? pill.maxX() - 29 : pill.x + 2, pill.y + 2, 27, 27};
    p.fill(knob, Color::white(), 13.5, a);
    p.stroke(knob, P::kHairline, 0.5, 13.5, a);
}

void drawRing(P& p, CircularProgressView& ring, Rect r, double a) {
    double radius = std::min(r.width, r.height) / 2;
    // The thickness is the ratio times the radius, at least 1. Drawing the circle at radius minus
    // half the thickness keeps the stroke inside the frame.
    double thick = std::max(1.0, radius * ring.thicknessRatio);
    auto* cr = p.cr();
    cairo_set_line_width(cr, thick);
    p.color(ring.trackTintColor, a);
    cairo_new_path(cr);
    cairo_arc(cr, r.midX(), r.midY(), radius - thick / 2, 0, 2 * M_PI);
    cairo_stroke(cr);
    if (ring.progress() > 0) {
        p.color(ring.progressTintColor, a);
        cairo_new_path(cr);
        // The arc starts at twelve o'clock and runs clockwise, so a progress of 0.25 ends at three
        // o'clock.
        cairo_arc(cr, r.midX(), r.midY(), radius - thick / 2, -M_PI / 2, -M_PI / 2 + 2 * M_PI * ring.progress());
        cairo_stroke(cr);
    }
}

// A page control's dots, centred in its frame, the current one solid.
void drawDots(P& p, const PageControl& dots, Rect r, double a) {
    int n = dots.numberOfPages();
    if (n <= 0 || (n == 1 && dots.hidesForSinglePage)) return;
    // With 5 pages in a frame 200 wide, the step is 16 and the dot size is min(7, 9.6) = 7. The
    // 80-wide row is centred, so the first dot starts at midX − 40 + 4.5.
    double step = std::min(16.0, r.width / n), side = std::min(7.0, step * 0.6);
    double x = r.midX() - step * n / 2 + (step - side) / 2;
    Color on = dots.currentPageIndicatorTintColor.value_or(Color::white());
    Color off = dots.pageIndicatorTintColor.value_or(Color{1, 1, 1, 0.4f});
    for (int k = 0; k < n; ++k, x += step)
        p.fill({x, r.midY() - side / 2, side, side}, k == dots.currentPage() ? on : off, side / 2, a);
}

// What a custom drawing routine recorded, in the view's coordinates.
void drawRecorded(P& p, const View& v, Rect r, double a) {
    // Command rects are relative to the view, so each is shifted by the view's screen origin.
    for (auto& cmd : v.drawnCommands()) {
        Rect cr{r.x + cmd.rect.x, r.y + cmd.rect.y, cmd.rect.width, cmd.rect.height};
        switch (cmd.kind) {
            case DrawCommand::Kind::Fill: p.fill(cr, cmd.color, 0, a); break;
            case DrawCommand::Kind::Stroke: p.stroke(cr, cmd.color, cmd.lineWidth, 0, a); break;
            case DrawCommand::Kind::Text:
                // The font size comes from the rect: a 24-high rect gives 20, and the size never
                // drops below 8.
                p.text(cmd.text, cr, Font::system(std::max(8.0, cr.height / 1.2)), cmd.color, TextAlignment::Left, 1,
                       true, a);
                break;
            case DrawCommand::Kind::Image: p.image(Image::named(cmd.text), cr, a); break;
        }
    }
}

}  // namespace

void drawView(SnapshotPainter& p, const std::shared_ptr<View>& v, Rect r) {
    // Only the view's own alpha is applied here, both to every layer and to the colours' own
    // alpha.
    double a = v->alpha;
    if (v->backgroundColor) p.fill(r, *v->backgroundColor, v->cornerRadius, a);
    // A picture only its source can make now (a player's frame), letterboxed.
    if (auto picture = SnapshotPictures::pictureFor(*v)) {
        Image frame;
        frame.pixels = picture;
        p.image(frame, SnapshotPictures::fitted(*picture, r), a);
    }

    if (auto iv = std::dynamic_pointer_cast<ImageView>(v)) {
        auto img = iv->highlighted && iv->highlightedImage ? iv->highlightedImage : iv->image;
        if (img) p.image(*img, r, a);
    } else if (auto b = std::dynamic_pointer_cast<Button>(v)) {
        drawButton(p, *b, r, a);
    } else if (auto l = std::dynamic_pointer_cast<Label>(v)) {
        Color c = l->highlighted && l->highlightedTextColor ? *l->highlightedTextColor : l->textColor;
        p.text(l->text, r, l->font, c, l->textAlignment, l->numberOfLines, true, a);
    } else if (auto f = std::dynamic_pointer_cast<TextField>(v)) {
        drawField(p, *f, r, a);
    } else if (auto s = std::dynamic_pointer_cast<Switch>(v)) {
        drawSwitch(p, *s, r, a);
    } else if (auto pv = std::dynamic_pointer_cast<ProgressView>(v)) {
        p.fill(r, pv->trackTintColor.value_or(P::kHairline), r.height / 2, a);
        // The filled part is the track width times the progress, from the left edge.
        Rect done{r.x, r.y, r.width * pv->progress(), r.height};
        p.fill(done, pv->progressTintColor.value_or(P::kSystemBlue), r.height / 2, a);
    } else if (auto ring = std::dynamic_pointer_cast<CircularProgressView>(v)) {
        drawRing(p, *ring, r, a);
    } else if (auto dots = std::dynamic_pointer_cast<PageControl>(v)) {
        drawDots(p, *dots, r, a);
    } else if (auto ai = std::dynamic_pointer_cast<ActivityIndicator>(v)) {
        // A spinner appears only while animating, as a 20x20 ring 3 wide centred in the frame; the
        // gray style defaults to gray, any other style to white.
        if (ai->isAnimating()) {
            Color c = ai->color.value_or(ai->style() == ActivityIndicator::Gray ? Color::gray() : Color::white());
            p.stroke({r.midX() - 10, r.midY() - 10, 20, 20}, c, 3, 10, a);
        }
    }
    drawRecorded(p, *v, r, a);
    if (v->borderWidth > 0) p.stroke(r, v->borderColor, v->borderWidth, v->cornerRadius, a);
}

bool drawsItsOwnParts(const View& v) {
    return dynamic_cast<const Button*>(&v) != nullptr || dynamic_cast<const TextField*>(&v) != nullptr;
}

void drawTree(SnapshotPainter& p, const std::shared_ptr<View>& v, Rect r, Rect clip) {
    // A hidden or nearly transparent view is skipped together with all its subviews.
    if (v->hidden || v->alpha <= 0.01) return;
    // A view outside the clip is not drawn, but its subviews are still visited, since unless it
    // clips they may overhang into the visible area.
    if (r.intersects(clip)) {
        p.save();
        p.clipTo(clip);
        drawView(p, v, r);
        p.restore();
    }
    if (drawsItsOwnParts(*v)) return;
    // Only views that clip, and scroll views, narrow the clip to their own rect; any other view
    // passes its clip through unchanged.
    Rect inner = v->clipsToBounds || dynamic_cast<ScrollView*>(v.get()) ? clip.intersection(r) : clip;
    if (inner.isEmpty()) return;
    Rect b = v->bounds();
    for (auto& s : v->subviews()) {
        Rect f = s->frame();
        // A subview's screen rect is the parent's screen origin minus the bounds origin, plus the
        // frame origin. A scroll view with bounds y 100 shows a child at frame y 150 at r.y + 50.
        drawTree(p, s, {r.x - b.x + f.x, r.y - b.y + f.y, f.width, f.height}, inner);
    }
}

void drawRevealedButtons(SnapshotPainter& p, const SwipeableTableViewCell& cell, Rect row) {
    // A row in the centre state has revealed nothing.
    if (cell.cellState() == SwipeCellState::Center) return;
    bool right = cell.cellState() == SwipeCellState::Right;
    auto buttons = right ? cell.rightUtilityButtons() : cell.leftUtilityButtons();
    // A button with no frame width counts as 75 points wide.
    auto width = [](const Button& b) { return b.frame().width > 0 ? b.frame().width : 75.0; };
    double x = row.x;
    if (right) {
        double total = 0;
        for (auto& b : buttons) total += width(*b);
        // Right-side buttons are laid out so that together they end flush with the row's right
        // edge.
        x = row.maxX() - total;
    }
    for (auto& b : buttons) {
        double w = width(*b);
        // A hidden button is not drawn but keeps its space. Only the button itself is drawn, not
        // its subviews.
        if (!b->hidden) drawView(p, b, {x, row.y, w, row.height});
        x += w;
    }
}

}  // namespace platform::ui::snapshot
