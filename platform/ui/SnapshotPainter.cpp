/*
 * Draws a screen snapshot onto one cairo context: shapes go through roundedRect, text through the
 * font calls and wrap, and pictures through bitmap, load or the placeholder. Each drawing call
 * sets its colour as the context's source just before it fills or strokes. The painter owns two
 * caches of cairo surfaces: images_ is keyed by name and also stores failed loads as null, and
 * bitmaps_ is keyed by a Bitmap's address. The destructor frees both caches, so a surface lives
 * exactly as long as the painter. Text measurement uses whatever font the context last had
 * selected, so text selects its face and size before wrap measures anything.
 */
#include "platform/ui/SnapshotPainter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "platform/foundation/Environment.hpp"
#include "platform/ui/ScreenSnapshot.hpp"

namespace platform::ui {

namespace {

// Splits UTF-8 by lead byte. Below 0x80 takes one byte, 110xxxxx two, 1110xxxx three and 11110xxx
// four. Any other byte, such as a stray continuation byte, stands alone. For example, "é" is C3
// A9, and C3 >> 5 == 6, so it yields one two-byte piece.
std::vector<std::string> splitCodePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A lead byte that promises more bytes than remain keeps only the remaining ones, so
        // substr never runs past the end.
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

// images_ can hold null for a name that failed to load, hence the check here; bitmaps_ only ever
// stores surfaces that were created successfully.
SnapshotPainter::~SnapshotPainter() {
    for (auto& [name, surface] : images_)
        if (surface) cairo_surface_destroy(surface);
    for (auto& [pixels, surface] : bitmaps_) cairo_surface_destroy(surface);
}

// The colour's own alpha is multiplied by the caller's alpha: a colour at 0.4 drawn in a view of
// alpha 0.5 paints at 0.2.
void SnapshotPainter::color(Color c, double alpha) { cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha); }

void SnapshotPainter::roundedRect(Rect r, double radius) {
    // The radius is clamped to between 0 and half the shorter side. A 40x10 rect asked for radius
    // 15 gets 5, which makes its short ends full semicircles.
    radius = std::max(0.0, std::min(radius, std::min(r.width, r.height) / 2));
    if (radius <= 0) {
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        return;
    }
    // This only builds a path, and the caller fills or strokes it. Starting a new sub-path keeps
    // the first arc from being joined by a line to any earlier current point; the arcs then run
    // clockwise from the top-right corner.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, r.maxX() - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, r.x + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void SnapshotPainter::fill(Rect r, Color c, double radius, double alpha) {
    // A fully transparent colour skips drawing altogether, whatever alpha the caller passes.
    if (c.alpha <= 0) return;
    color(c, alpha);
    roundedRect(r, radius);
    cairo_fill(cr_);
}

void SnapshotPainter::stroke(Rect r, Color c, double width, double radius, double alpha) {
    if (width <= 0 || c.alpha <= 0) return;
    color(c, alpha);
    cairo_set_line_width(cr_, width);
    // A cairo stroke is centred on its path, so insetting by half the width keeps it inside r. A
    // 1-wide border on a rect 100 wide runs its path at 0.5 and 99.5, covering 0 to 1 and 99 to
    // 100.
    roundedRect(r.insetBy(width / 2, width / 2), radius);
    cairo_stroke(cr_);
}

// The new clip intersects any existing clip and lasts until the caller's restore.
void SnapshotPainter::clipTo(Rect r) {
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_clip(cr_);
}

void SnapshotPainter::text(const std::string& s, Rect r, const Font& font, Color c, TextAlignment align, int maxLines,
                           bool centreVertically, double alpha) {
    if (s.empty() || r.width <= 0) return;
    // Bold weight is chosen only when the font name contains "Bold"; a size of zero or less falls
    // back to 17.
    bool bold = font.name.find("Bold") != std::string::npos;
    cairo_select_font_face(cr_, ScreenSnapshot::kFontFamily, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    double size = font.size > 0 ? font.size : 17;
    cairo_set_font_size(cr_, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    // The line height is 1.2 times the size, rounded up. Size 15 gives 18, so a 40-high rect fits
    // 2 lines, and a rect shorter than one line still gets 1.
    double lineH = std::ceil(size * 1.2);
    int fit = std::max(1, static_cast<int>(r.height / lineH));
    // A positive maxLines is capped at what fits: asking for 3 lines in that 40-high rect gives 2.
    int limit = maxLines == 0 ? fit : std::min(maxLines, std::max(fit, 1));
    auto lines = wrap(s, r.width, limit);
    double blockH = lineH * static_cast<double>(lines.size());
    // Centring uses the wrapped block's height, so a single line in a tall rect sits in its
    // middle. A line taller than the rect starts above r.y.
    double y = centreVertically ? r.y + (r.height - blockH) / 2 : r.y;
    color(c, alpha);
    cairo_save(cr_);
    // The clip reaches 2 points beyond the rect at top and bottom, so the ascenders and descenders
    // of a line that barely fits are not shaved off.
    cairo_rectangle(cr_, r.x, r.y - 2, r.width, r.height + 4);
    cairo_clip(cr_);
    for (auto& line : lines) {
        cairo_text_extents_t te;
        cairo_text_extents(cr_, line.c_str(), &te);
        double x = r.x;
        if (align == TextAlignment::Center) x = r.x + (r.width - te.x_advance) / 2;
        if (align == TextAlignment::Right) x = r.maxX() - te.x_advance;
        // Each baseline centres the font's ascent plus descent within its line, so lines keep an
        // even spacing of lineH whatever the font's own leading.
        double baseline = y + (lineH - (fe.ascent + fe.descent)) / 2 + fe.ascent;
        cairo_move_to(cr_, x, baseline);
        cairo_show_text(cr_, line.c_str());
        y += lineH;
    }
    cairo_restore(cr_);
}

// Measures in the regular weight even for bold text, and leaves that font selected on the context.
double SnapshotPainter::textWidth(const std::string& s, double size) {
    cairo_select_font_face(cr_, ScreenSnapshot::kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, s.c_str(), &te);
    return te.x_advance;
}

bool SnapshotPainter::canDraw(const Image& img) {
    // Checks in the same order as image(): decoded pixels, then a fill colour, then a named PNG.
    // The surface it builds or loads is cached, so a following image() call reuses it.
    if (img.pixels && bitmapSurface(*img.pixels)) return true;
    return img.fill || load(img.name);
}

// An empty rect draws nothing. Otherwise the first source that works wins, and a PNG with a zero
// width or height falls through to the placeholder.
void SnapshotPainter::image(const Image& img, Rect r, double alpha) {
    if (r.isEmpty()) return;
    if (img.pixels && bitmap(*img.pixels, r, alpha)) return;
    if (img.fill) {
        fill(r, *img.fill, 0, alpha);
        return;
    }
    if (auto* surface = load(img.name)) {
        double w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        if (w > 0 && h > 0) {
            cairo_save(cr_);
            clipTo(r);
            cairo_translate(cr_, r.x, r.y);
            // The scale works on each axis separately, so the aspect ratio is not kept: a 100x50
            // PNG drawn in a 50x50 rect is squeezed to half its width.
            cairo_scale(cr_, r.width / w, r.height / h);
            cairo_set_source_surface(cr_, surface, 0, 0);
            cairo_paint_with_alpha(cr_, alpha);
            cairo_restore(cr_);
            return;
        }
    }
    placeholder(r, alpha);
}

// A picture the image loader decoded, scaled to the rectangle.
bool SnapshotPainter::bitmap(const Bitmap& pixels, Rect r, double alpha) {
    // A bitmap with no usable surface returns false, which lets image() fall through to the fill
    // colour or the named picture.
    cairo_surface_t* surface = bitmapSurface(pixels);
    if (!surface) return false;
    cairo_save(cr_);
    clipTo(r);
    cairo_translate(cr_, r.x, r.y);
    cairo_scale(cr_, r.width / pixels.width, r.height / pixels.height);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // The edges keep their own colour rather than fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    return true;
}

// Cairo wants premultiplied native-endian ARGB; made once per picture and snapshot.
cairo_surface_t* SnapshotPainter::bitmapSurface(const Bitmap& pixels) {
    // A Bitmap is recognised by its address alone, so one whose pixels change after its first draw
    // keeps its first surface for as long as this painter lives.
    if (auto it = bitmaps_.find(&pixels); it != bitmaps_.end()) return it->second;
    // Exactly width × height × 4 bytes are required: a 2x3 bitmap needs 24. Rejected bitmaps are
    // not cached, so they are checked again on each call.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgba.size() != std::size_t(pixels.width) * std::size_t(pixels.height) * 4)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo needs a flush before its data is written directly, and mark_dirty afterwards, so that
    // it sees the new pixels.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride can exceed width × 4, so each output row is addressed by the stride rather than
    // by the width.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* in = pixels.rgba.data() + std::size_t(y) * std::size_t(pixels.width) * 4;
        auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < pixels.width; ++x, in += 4) {
            std::uint32_t a = in[3];
            // Rounds to the nearest value. With c = 200 and a = 128, (25600 + 127) / 255 gives
            // 100.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            // Packs alpha, red, green and blue from the high byte down into a native 32-bit word,
            // which is how ARGB32 is read on any byte order.
            out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    bitmaps_[&pixels] = surface;
    return surface;
}

// Wraps greedily per code point rather than at word boundaries, measuring each growing line in the
// context's current font. A code point that overflows starts a new line unless the line is still
// empty, so one too-wide character stays where it is. With maxLines 1 it also stays, leaving
// everything on one line for the ellipsis step. A newline always breaks the line.
std::vector<std::string> SnapshotPainter::wrap(const std::string& s, double width, int maxLines) {
    std::vector<std::string> lines;
    std::string line;
    auto push = [&] {
        lines.push_back(line);
        line.clear();
    };
    for (auto& cp : splitCodePoints(s)) {
        if (cp == "\n") {
            push();
            continue;
        }
        std::string next = line + cp;
        cairo_text_extents_t te;
        cairo_text_extents(cr_, next.c_str(), &te);
        if (te.x_advance > width && !line.empty() && maxLines != 1) {
            push();
            line = cp;
        } else {
            line = std::move(next);
        }
    }
    // The final push means there is always at least one line, even for an empty string, so
    // lines.back() below is never called on an empty vector.
    push();
    bool cut = maxLines > 0 && static_cast<int>(lines.size()) > maxLines;
    if (cut) lines.resize(static_cast<std::size_t>(maxLines));
    // As the phone truncates: the last line keeps its start and ends in an
    // ellipsis when text was left out or it is wider than the room.
    auto widthOf = [&](const std::string& t) {
        cairo_text_extents_t te;
        cairo_text_extents(cr_, t.c_str(), &te);
        return te.x_advance;
    };
    std::string& last = lines.back();
    // When lines were dropped, an ellipsis is added even if the last line fits.
    if (cut || widthOf(last) > width) {
        auto points = splitCodePoints(last);
        // Drops code points from the end until the text plus the ellipsis fits. "Hello" where only
        // three letters and the ellipsis fit becomes "Hel…"; if nothing fits, the line is just
        // "…".
        while (!points.empty()) {
            std::string shorter;
            for (auto& cp : points) shorter += cp;
            if (widthOf(shorter + "…") <= width) break;
            points.pop_back();
        }
        last.clear();
        for (auto& cp : points) last += cp;
        last += "…";
    }
    return lines;
}

// A PNG by absolute path, or a bundle resource by name; nothing for an
// address or a picture the bundle lacks.
cairo_surface_t* SnapshotPainter::load(const std::string& name) {
    // An empty name returns null without being cached.
    if (name.empty()) return nullptr;
    auto it = images_.find(name);
    // Failures are cached too, as null, so a missing picture is looked up only once per painter.
    if (it != images_.end()) return it->second;
    std::filesystem::path path;
    std::error_code ec;
    // An absolute path is used only when it names an existing regular file. Any other name
    // containing a slash, such as a relative path or an address, resolves to no path.
    if (name.front() == '/' && std::filesystem::is_regular_file(name, ec)) {
        path = name;
    } else if (name.find('/') == std::string::npos) {
        path = Environment::current().pathForResource(name, "png");
    }
    cairo_surface_t* surface = nullptr;
    // Only a .png extension is loaded, so an absolute path to another format also ends as null.
    if (!path.empty() && path.extension() == ".png") {
        surface = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    images_[name] = surface;
    return surface;
}

}  // namespace platform::ui
