#include "platform/ui/ScreenSnapshot.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Environment.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/CircularProgressView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/SnapshotPictures.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

constexpr double kStatusBarHeight = 20;
constexpr double kNavigationBarHeight = 44;
const Color kBarDefault{0.97f, 0.97f, 0.97f, 1};
const Color kSystemBlue{0, 0.478f, 1, 1};
const Color kPlaceholderGray{0.78f, 0.78f, 0.8f, 1};

class Painter {
public:
    explicit Painter(cairo_t* cr) : cr_(cr) {}
    ~Painter() {
        for (auto& [name, surface] : images_)
            if (surface) cairo_surface_destroy(surface);
        for (auto& [pixels, surface] : bitmaps_) cairo_surface_destroy(surface);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void color(Color c, double alpha = 1) { cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha); }

    void roundedRect(Rect r, double radius) {
        radius = std::max(0.0, std::min(radius, std::min(r.width, r.height) / 2));
        if (radius <= 0) {
            cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
            return;
        }
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, r.maxX() - radius, r.y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
        cairo_arc(cr_, r.x + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr_, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr_);
    }
    void fill(Rect r, Color c, double radius = 0, double alpha = 1) {
        if (c.alpha <= 0) return;
        color(c, alpha);
        roundedRect(r, radius);
        cairo_fill(cr_);
    }
    void stroke(Rect r, Color c, double width, double radius = 0, double alpha = 1) {
        if (width <= 0 || c.alpha <= 0) return;
        color(c, alpha);
        cairo_set_line_width(cr_, width);
        roundedRect(r.insetBy(width / 2, width / 2), radius);
        cairo_stroke(cr_);
    }

    // Text in the rect, wrapped at its width when several lines are allowed.
    void text(const std::string& s, Rect r, const Font& font, Color c, TextAlignment align, int maxLines,
              bool centreVertically = true, double alpha = 1) {
        if (s.empty() || r.width <= 0) return;
        bool bold = font.name.find("Bold") != std::string::npos;
        cairo_select_font_face(cr_, ScreenSnapshot::kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        double size = font.size > 0 ? font.size : 17;
        cairo_set_font_size(cr_, size);
        cairo_font_extents_t fe;
        cairo_font_extents(cr_, &fe);
        double lineH = std::ceil(size * 1.2);
        int fit = std::max(1, static_cast<int>(r.height / lineH));
        int limit = maxLines == 0 ? fit : std::min(maxLines, std::max(fit, 1));
        auto lines = wrap(s, r.width, limit);
        double blockH = lineH * static_cast<double>(lines.size());
        double y = centreVertically ? r.y + (r.height - blockH) / 2 : r.y;
        color(c, alpha);
        cairo_save(cr_);
        cairo_rectangle(cr_, r.x, r.y - 2, r.width, r.height + 4);
        cairo_clip(cr_);
        for (auto& line : lines) {
            cairo_text_extents_t te;
            cairo_text_extents(cr_, line.c_str(), &te);
            double x = r.x;
            if (align == TextAlignment::Center) x = r.x + (r.width - te.x_advance) / 2;
            if (align == TextAlignment::Right) x = r.maxX() - te.x_advance;
            double baseline = y + (lineH - (fe.ascent + fe.descent)) / 2 + fe.ascent;
            cairo_move_to(cr_, x, baseline);
            cairo_show_text(cr_, line.c_str());
            y += lineH;
        }
        cairo_restore(cr_);
    }

    double textWidth(const std::string& s, double size) {
        cairo_select_font_face(cr_, ScreenSnapshot::kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t te;
        cairo_text_extents(cr_, s.c_str(), &te);
        return te.x_advance;
    }

    // An image: a colour, a PNG file (an absolute path, or a bundle
    // resource by name), else a grey box with its name.
    void image(const Image& img, Rect r, double alpha = 1) {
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
                cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
                cairo_clip(cr_);
                cairo_translate(cr_, r.x, r.y);
                cairo_scale(cr_, r.width / w, r.height / h);
                cairo_set_source_surface(cr_, surface, 0, 0);
                cairo_paint_with_alpha(cr_, alpha);
                cairo_restore(cr_);
                return;
            }
        }
        fill(r, kPlaceholderGray, 0, alpha);
        auto name = img.name;
        if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
        text(name, r.insetBy(2, 2), Font::system(std::min(10.0, std::max(6.0, r.height / 3))), Color::darkGray(),
             TextAlignment::Center, 0, true, alpha);
    }

    cairo_t* cr() const { return cr_; }

    // A picture the image loader decoded, scaled to the rectangle.
    bool bitmap(const Bitmap& pixels, Rect r, double alpha) {
        cairo_surface_t* surface = bitmapSurface(pixels);
        if (!surface) return false;
        cairo_save(cr_);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        cairo_clip(cr_);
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

private:
    // Cairo wants premultiplied native-endian ARGB; made once per picture and snapshot.
    cairo_surface_t* bitmapSurface(const Bitmap& pixels) {
        if (auto it = bitmaps_.find(&pixels); it != bitmaps_.end()) return it->second;
        if (pixels.width <= 0 || pixels.height <= 0 ||
            pixels.rgba.size() != std::size_t(pixels.width) * std::size_t(pixels.height) * 4)
            return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < pixels.height; ++y) {
            const std::uint8_t* in = pixels.rgba.data() + std::size_t(y) * std::size_t(pixels.width) * 4;
            auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
            for (int x = 0; x < pixels.width; ++x, in += 4) {
                std::uint32_t a = in[3];
                auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
            }
        }
        cairo_surface_mark_dirty(surface);
        bitmaps_[&pixels] = surface;
        return surface;
    }

    static std::vector<std::string> splitCodePoints(const std::string& s) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
            n = std::min(n, s.size() - i);
            out.push_back(s.substr(i, n));
            i += n;
        }
        return out;
    }

    std::vector<std::string> wrap(const std::string& s, double width, int maxLines) {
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
        push();
        if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) {
            lines.resize(static_cast<std::size_t>(maxLines));
            lines.back() += "…";
        }
        return lines;
    }

    cairo_surface_t* load(const std::string& name) {
        if (name.empty()) return nullptr;
        auto it = images_.find(name);
        if (it != images_.end()) return it->second;
        std::filesystem::path path;
        std::error_code ec;
        if (name.front() == '/' && std::filesystem::is_regular_file(name, ec)) {
            path = name;
        } else if (name.find('/') == std::string::npos) {
            path = Environment::current().pathForResource(name, "png");
        }
        cairo_surface_t* surface = nullptr;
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

    cairo_t* cr_;
    std::map<std::string, cairo_surface_t*> images_;
    std::map<const Bitmap*, cairo_surface_t*> bitmaps_;
};

void drawView(Painter& p, const std::shared_ptr<View>& v, Rect r) {
    double a = v->alpha;
    if (v->backgroundColor) p.fill(r, *v->backgroundColor, v->cornerRadius, a);
    // A picture only its source can make now (a player's frame), letterboxed.
    if (auto picture = SnapshotPictures::pictureFor(*v)) p.bitmap(*picture, SnapshotPictures::fitted(*picture, r), a);

    if (auto iv = std::dynamic_pointer_cast<ImageView>(v)) {
        auto img = iv->highlighted && iv->highlightedImage ? iv->highlightedImage : iv->image;
        if (img) p.image(*img, r, a);
    } else if (auto b = std::dynamic_pointer_cast<Button>(v)) {
        if (auto bg = b->backgroundImageForState(b->state())) p.image(*bg, r, a);
        auto title = b->currentTitle();
        if (auto img = b->currentImage()) {
            double side = std::min(r.width, r.height);
            if (!title.empty()) side = std::min(side, r.width / 3);
            Rect ir{r.x + (title.empty() ? (r.width - side) / 2 : 2), r.y + (r.height - side) / 2, side, side};
            if (img->size.width > 0 && img->size.height > 0 && img->size.width <= r.width && img->size.height <= r.height)
                ir = {r.midX() - img->size.width / 2, r.midY() - img->size.height / 2, img->size.width, img->size.height};
            p.image(*img, ir, a);
        }
        if (!title.empty()) {
            auto label = b->titleLabel();
            Font font = label ? label->font : Font::system(15);
            Rect tr{r.x + b->contentEdgeInsets.left + b->titleEdgeInsets.left,
                    r.y + b->contentEdgeInsets.top + b->titleEdgeInsets.top,
                    r.width - b->contentEdgeInsets.left - b->contentEdgeInsets.right - b->titleEdgeInsets.left -
                        b->titleEdgeInsets.right,
                    r.height - b->contentEdgeInsets.top - b->contentEdgeInsets.bottom - b->titleEdgeInsets.top -
                        b->titleEdgeInsets.bottom};
            p.text(title, tr, font, b->currentTitleColor(), TextAlignment::Center, 1, true, b->enabled() ? a : a * 0.5);
        }
    } else if (auto l = std::dynamic_pointer_cast<Label>(v)) {
        Color c = l->highlighted && l->highlightedTextColor ? *l->highlightedTextColor : l->textColor;
        p.text(l->text, r, l->font, c, l->textAlignment, l->numberOfLines, true, a);
    } else if (auto f = std::dynamic_pointer_cast<TextField>(v)) {
        if (f->borderStyle != 0) p.stroke(r, kPlaceholderGray, 1, f->borderStyle == 3 ? 5 : 0, a);
        Rect tr = f->textRectForBounds({r.x, r.y, r.width, r.height});
        if (tr == Rect{r.x, r.y, r.width, r.height}) tr = r.insetBy(4, 0);
        if (!f->text().empty()) {
            std::string shown = f->secureTextEntry ? std::string(f->text().size(), '*') : f->text();
            p.text(shown, tr, f->font, f->textColor, f->textAlignment, 1, true, a);
        } else {
            p.text(f->placeholder, tr, f->font, kPlaceholderGray, f->textAlignment, 1, true, a);
        }
    } else if (auto s = std::dynamic_pointer_cast<Switch>(v)) {
        Rect pill{r.x, r.y, 51, 31};
        Color on = s->onTintColor.value_or(Color{0.3f, 0.85f, 0.39f, 1});
        if (s->isOn()) {
            p.fill(pill, on, 15.5, a);
        } else {
            p.fill(pill, Color::white(), 15.5, a);
            p.stroke(pill, kPlaceholderGray, 1.5, 15.5, a);
        }
        Rect knob{s->isOn() ? pill.maxX() - 29 : pill.x + 2, pill.y + 2, 27, 27};
        p.fill(knob, Color::white(), 13.5, a);
        p.stroke(knob, kPlaceholderGray, 0.5, 13.5, a);
    } else if (auto pv = std::dynamic_pointer_cast<ProgressView>(v)) {
        p.fill(r, pv->trackTintColor.value_or(kPlaceholderGray), r.height / 2, a);
        Rect done{r.x, r.y, r.width * pv->progress(), r.height};
        p.fill(done, pv->progressTintColor.value_or(kSystemBlue), r.height / 2, a);
    } else if (auto ring = std::dynamic_pointer_cast<CircularProgressView>(v)) {
        double radius = std::min(r.width, r.height) / 2;
        double thick = std::max(1.0, radius * ring->thicknessRatio);
        auto* cr = p.cr();
        cairo_set_line_width(cr, thick);
        p.color(ring->trackTintColor, a);
        cairo_new_path(cr);
        cairo_arc(cr, r.midX(), r.midY(), radius - thick / 2, 0, 2 * M_PI);
        cairo_stroke(cr);
        if (ring->progress() > 0) {
            p.color(ring->progressTintColor, a);
            cairo_new_path(cr);
            cairo_arc(cr, r.midX(), r.midY(), radius - thick / 2, -M_PI / 2, -M_PI / 2 + 2 * M_PI * ring->progress());
            cairo_stroke(cr);
        }
    } else if (auto ai = std::dynamic_pointer_cast<ActivityIndicator>(v)) {
        if (ai->isAnimating()) {
            Color c = ai->color.value_or(ai->style() == ActivityIndicator::Gray ? Color::gray() : Color::white());
            p.stroke({r.midX() - 10, r.midY() - 10, 20, 20}, c, 3, 10, a);
        }
    }

    // What a custom drawing routine recorded, in the view's coordinates.
    for (auto& cmd : v->drawnCommands()) {
        Rect cr{r.x + cmd.rect.x, r.y + cmd.rect.y, cmd.rect.width, cmd.rect.height};
        switch (cmd.kind) {
            case DrawCommand::Kind::Fill: p.fill(cr, cmd.color, 0, a); break;
            case DrawCommand::Kind::Stroke: p.stroke(cr, cmd.color, cmd.lineWidth, 0, a); break;
            case DrawCommand::Kind::Text:
                p.text(cmd.text, cr, Font::system(std::max(8.0, cr.height / 1.2)), cmd.color, TextAlignment::Left, 1,
                       true, a);
                break;
            case DrawCommand::Kind::Image: p.image(Image::named(cmd.text), cr, a); break;
        }
    }
    if (v->borderWidth > 0) p.stroke(r, v->borderColor, v->borderWidth, v->cornerRadius, a);
}

void drawToast(Painter& p, const Toast& t, Rect host) {
    std::string main = t.labelText, detail = t.detailsLabelText;
    double w = std::max({p.textWidth(main, 16), p.textWidth(detail, 12), 37.0}) + 40;
    bool busy = t.mode != Toast::Mode::Text;
    double h = 40 + (busy ? 45 : 0) + (main.empty() ? 0 : 20) + (detail.empty() ? 0 : 16);
    w = std::min(w, host.width - 40);
    Rect box{host.midX() - w / 2, host.midY() - h / 2 + t.yOffset, w, h};
    if (t.dimBackground) p.fill(host, Color{0, 0, 0, 0.3f});
    p.fill(box, Color{0, 0, 0, 0.8f}, 10);
    double y = box.y + 20;
    if (busy) {
        Rect spot{box.midX() - 18, y, 37, 37};
        if (t.mode == Toast::Mode::Determinate || t.mode == Toast::Mode::AnnularDeterminate) {
            p.stroke(spot, Color::white(), 2, 18.5);
            auto* cr = p.cr();
            cairo_set_line_width(cr, 4);
            p.color(Color::white());
            cairo_new_path(cr);
            cairo_arc(cr, spot.midX(), spot.midY(), 14, -M_PI / 2, -M_PI / 2 + 2 * M_PI * t.progress);
            cairo_stroke(cr);
        } else {
            p.stroke(spot, Color::white(), 3, 18.5);
        }
        y += 45;
    }
    if (!main.empty()) {
        p.text(main, {box.x + 10, y, box.width - 20, 20}, Font::boldSystem(16), Color::white(), TextAlignment::Center, 1);
        y += 20;
    }
    if (!detail.empty()) p.text(detail, {box.x + 10, y, box.width - 20, 16}, Font::boldSystem(12), Color::white(),
                                TextAlignment::Center, 1);
}

void drawNavigationBar(Painter& p, NavigationController& nav, Rect navRect) {
    auto& appearance = Appearance::shared();
    auto& bar = nav.navigationBar();
    Rect r{navRect.x, navRect.y, navRect.width, kStatusBarHeight + kNavigationBarHeight};
    Color background = bar.barTintColor.value_or(appearance.navigationBarTintColor.get().value_or(kBarDefault));
    p.fill(r, background);
    if (bar.backgroundImage && !bar.backgroundImage->name.empty()) p.image(*bar.backgroundImage, r);
    Color titleColor = bar.titleColor.value_or(appearance.navigationBarTitleColor.get().value_or(Color::black()));
    Color itemColor = bar.tintColor.value_or(appearance.navigationBarItemTintColor.get().value_or(kSystemBlue));
    Rect content{r.x, r.y + kStatusBarHeight, r.width, kNavigationBarHeight};
    auto top = nav.topViewController();
    if (!top) return;
    auto& ni = top->navigationItem();
    std::string title = !ni.title.empty() ? ni.title : top->title();
    Font titleFont = appearance.navigationBarTitleFont.get().value_or(Font::boldSystem(17));
    p.text(title, content.insetBy(70, 0), titleFont, titleColor, TextAlignment::Center, 1);
    double x = content.x + 8;
    if (ni.leftBarButtonItems.empty() && !ni.hidesBackButton && nav.viewControllers().size() > 1) {
        p.text("< Back", {x, content.y, 64, content.height}, Font::system(17), itemColor, TextAlignment::Left, 1);
    }
    for (auto& b : ni.leftBarButtonItems) {
        auto t = barButtonText(*b);
        double w = std::min(80.0, p.textWidth(t, 16) + 4);
        p.text(t, {x, content.y, w, content.height}, Font::system(16), b->tintColor.value_or(itemColor),
               TextAlignment::Left, 1);
        x += w + 8;
    }
    double right = content.maxX() - 8;
    for (auto& b : ni.rightBarButtonItems) {
        auto t = barButtonText(*b);
        double w = std::min(80.0, p.textWidth(t, 16) + 4);
        p.text(t, {right - w, content.y, w, content.height}, Font::system(16), b->tintColor.value_or(itemColor),
               TextAlignment::Right, 1);
        right -= w + 8;
    }
}

void drawTabBar(Painter& p, TabBarController& tabs, Rect tabRect) {
    auto& appearance = Appearance::shared();
    auto& bar = tabs.tabBar();
    Rect r{tabRect.x, tabRect.maxY() - bar.height, tabRect.width, bar.height};
    p.fill(r, bar.barTintColor.value_or(appearance.tabBarBackgroundColor.get().value_or(kBarDefault)));
    p.fill({r.x, r.y, r.width, 0.5}, kPlaceholderGray);
    const auto& vcs = tabs.viewControllers();
    if (vcs.empty()) return;
    double w = r.width / static_cast<double>(vcs.size());
    Color normal = appearance.tabBarItemTitleColor.get().value_or(Color::gray());
    Color selected = appearance.tabBarItemSelectedTitleColor.get().value_or(bar.tintColor.value_or(kSystemBlue));
    for (std::size_t k = 0; k < vcs.size(); ++k) {
        bool isSelected = static_cast<long>(k) == tabs.selectedIndex();
        auto& ti = vcs[k]->tabBarItem();
        Rect cell{r.x + w * static_cast<double>(k), r.y, w, r.height};
        auto img = isSelected && ti.selectedImage ? ti.selectedImage : ti.image;
        if (img) p.image(*img, {cell.midX() - 12, cell.y + 4, 24, 24});
        p.text(ti.title.empty() ? vcs[k]->title() : ti.title, {cell.x, cell.y + 30, cell.width, 16}, Font::system(10),
               isSelected ? selected : normal, TextAlignment::Center, 1);
        if (!ti.badgeValue.empty()) {
            Rect badge{cell.midX() + 6, cell.y + 2, std::max(18.0, p.textWidth(ti.badgeValue, 12) + 8), 18};
            p.fill(badge, Color{1, 0.23f, 0.19f, 1}, 9);
            p.text(ti.badgeValue, badge, Font::system(12), Color::white(), TextAlignment::Center, 1);
        }
    }
}

void drawPrompt(Painter& p, ButtonPrompt& prompt, Rect screen) {
    p.fill(screen, Color{0, 0, 0, 0.4f});
    long n = prompt.numberOfButtons();
    if (auto alert = dynamic_cast<AlertView*>(&prompt)) {
        double w = 270;
        bool messageShown = !alert->message.empty();
        double h = 20 + 22 + (messageShown ? 40 : 0) + 10 + 44 * static_cast<double>(n > 2 ? n : 1);
        Rect box{screen.midX() - w / 2, screen.midY() - h / 2, w, h};
        p.fill(box, Color{0.97f, 0.97f, 0.97f, 1}, 12);
        p.text(alert->title, {box.x + 16, box.y + 20, w - 32, 22}, Font::boldSystem(17), Color::black(),
               TextAlignment::Center, 1);
        if (messageShown)
            p.text(alert->message, {box.x + 16, box.y + 42, w - 32, 40}, Font::system(13), Color::black(),
                   TextAlignment::Center, 2);
        double y = box.maxY() - 44 * static_cast<double>(n > 2 ? n : 1);
        p.fill({box.x, y, w, 0.5}, kPlaceholderGray);
        for (long k = 0; k < n; ++k) {
            Rect br = n == 2 ? Rect{box.x + (k == 0 ? 0 : w / 2), y, w / 2, 44}
                             : Rect{box.x, y + 44 * static_cast<double>(k), w, 44};
            p.text(prompt.buttonTitleAtIndex(k), br, k == prompt.cancelButtonIndex() ? Font::boldSystem(17) : Font::system(17),
                   kSystemBlue, TextAlignment::Center, 1);
        }
        return;
    }
    double rowH = 44;
    bool titled = !prompt.title.empty();
    double h = rowH * static_cast<double>(n) + (titled ? 40 : 0) + 8;
    Rect box{screen.x + 8, screen.maxY() - h - 8, screen.width - 16, h};
    p.fill(box, Color{0.97f, 0.97f, 0.97f, 1}, 12);
    double y = box.y;
    if (titled) {
        p.text(prompt.title, {box.x + 10, y, box.width - 20, 40}, Font::system(13), Color::gray(), TextAlignment::Center, 2);
        y += 40;
    }
    auto* sheet = dynamic_cast<ActionSheet*>(&prompt);
    for (long k = 0; k < n; ++k) {
        if (k == prompt.cancelButtonIndex()) y += 8;
        p.fill({box.x, y, box.width, 0.5}, kPlaceholderGray);
        Color c = sheet && k == sheet->destructiveButtonIndex() ? Color{1, 0.23f, 0.19f, 1} : kSystemBlue;
        p.text(prompt.buttonTitleAtIndex(k), {box.x, y, box.width, rowH}, Font::system(20), c, TextAlignment::Center, 1);
        y += rowH;
    }
}

}  // namespace

std::optional<Error> ScreenSnapshot::write(const std::filesystem::path& png) {
    return write(Application::shared().keyWindow(), png);
}

std::optional<Error> ScreenSnapshot::write(const std::shared_ptr<Window>& window, const std::filesystem::path& png) {
    if (!window) return Error{"Snapshot", 1, "there is no window to draw"};
    // Cairo and fontconfig keep font caches for the life of the process;
    // they are let go at exit so leak checks see only our own memory.
    static const bool releasedAtExit = [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
        return true;
    }();
    (void)releasedAtExit;
    Rect screen = window->frame();
    int w = std::max(1, static_cast<int>(std::lround(screen.width)));
    int h = std::max(1, static_cast<int>(std::lround(screen.height)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    {
        Painter p(cr);
        // The window's background (black on the phone when none is set shows
        // nothing useful; white reads better and is what the screens assume).
        p.fill({0, 0, screen.width, screen.height}, window->backgroundColor.value_or(Color::white()));
        auto shown = shownControllers(window);
        std::vector<std::pair<std::shared_ptr<Toast>, Rect>> toasts;
        forEachVisibleView(window, [&](const std::shared_ptr<View>& v, Rect r, Rect clip) {
            if (v == window) return true;
            if (auto t = std::dynamic_pointer_cast<Toast>(v)) {
                if (t->isShowing()) toasts.emplace_back(t, r);
                return false;
            }
            cairo_save(cr);
            cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
            cairo_clip(cr);
            drawView(p, v, r);
            cairo_restore(cr);
            return !std::dynamic_pointer_cast<Button>(v) && !std::dynamic_pointer_cast<TextField>(v);
        });
        auto onScreen = [&](const std::shared_ptr<ViewController>& vc) {
            auto v = vc->view();
            return v->convertRect(v->bounds(), nullptr);
        };
        if (shown.navigation && shown.navigation->isViewLoaded() && shown.navigation->view()->window() == window)
            drawNavigationBar(p, *shown.navigation, onScreen(shown.navigation));
        if (shown.tabs && shown.tabs->isViewLoaded() && shown.tabs->view()->window() == window)
            drawTabBar(p, *shown.tabs, onScreen(shown.tabs));
        for (auto& [t, r] : toasts) drawToast(p, *t, r);
        std::shared_ptr<ButtonPrompt> prompt;
        if (auto alerts = AlertView::visibleAlerts(); !alerts.empty()) prompt = alerts.back();
        else if (auto sheets = ActionSheet::visibleSheets(); !sheets.empty()) prompt = sheets.back();
        if (prompt) drawPrompt(p, *prompt, {0, 0, screen.width, screen.height});
    }
    cairo_surface_flush(surface);
    auto status = cairo_surface_write_to_png(surface, png.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return Error{"Snapshot", 2, "cannot write " + png.string() + ": " + cairo_status_to_string(status)};
    return std::nullopt;
}

}  // namespace platform::ui
