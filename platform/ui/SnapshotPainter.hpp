#pragma once
#include <cairo.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/Bitmap.hpp"
#include "platform/ui/Geometry.hpp"

namespace platform::ui {

// The snapshot's drawing on one cairo context: filled and stroked
// rectangles, wrapped text in the CJK font, and pictures (decoded bitmaps,
// PNG files of the bundle or on disk, colours). A picture that is not at
// hand is a neutral placeholder dark enough for white text over it to stay
// legible, and for dark text beside it. Pictures are loaded once per snapshot.
class SnapshotPainter {
public:
    static constexpr Color kBarDefault{0.97f, 0.97f, 0.97f, 1};
    static constexpr Color kSystemBlue{0, 0.478f, 1, 1};
    static constexpr Color kHairline{0.78f, 0.78f, 0.8f, 1};
    static constexpr Color kPlaceholder{0.5f, 0.5f, 0.52f, 1};

    explicit SnapshotPainter(cairo_t* cr) : cr_(cr) {}
    ~SnapshotPainter();
    SnapshotPainter(const SnapshotPainter&) = delete;
    SnapshotPainter& operator=(const SnapshotPainter&) = delete;

    cairo_t* cr() const { return cr_; }
    void color(Color c, double alpha = 1);
    void roundedRect(Rect r, double radius);
    void fill(Rect r, Color c, double radius = 0, double alpha = 1);
    void stroke(Rect r, Color c, double width, double radius = 0, double alpha = 1);
    // Everything drawn until the matching restore stays inside the rectangle.
    void clipTo(Rect r);
    void save() { cairo_save(cr_); }
    void restore() { cairo_restore(cr_); }

    // Text in the rect, wrapped at its width when several lines are allowed
    // (0: as many as fit).
    void text(const std::string& s, Rect r, const Font& font, Color c, TextAlignment align, int maxLines,
              bool centreVertically = true, double alpha = 1);
    double textWidth(const std::string& s, double size);

    // Whether the picture can be drawn as itself (else it is a placeholder).
    bool canDraw(const Image& img);
    // The picture scaled to the rectangle, else the placeholder.
    void image(const Image& img, Rect r, double alpha = 1);
    void placeholder(Rect r, double alpha = 1) { fill(r, kPlaceholder, 0, alpha); }

private:
    bool bitmap(const Bitmap& pixels, Rect r, double alpha);
    cairo_surface_t* bitmapSurface(const Bitmap& pixels);
    cairo_surface_t* load(const std::string& name);
    std::vector<std::string> wrap(const std::string& s, double width, int maxLines);

    cairo_t* cr_;
    std::map<std::string, cairo_surface_t*> images_;
    std::map<const Bitmap*, cairo_surface_t*> bitmaps_;
};

}  // namespace platform::ui
