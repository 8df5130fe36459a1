/*
 * Paints the chrome drawn over a screen's views: the navigation bar, tab bar, toasts and an alert
 * or action sheet, each laid out from fixed point sizes rather than from any view. Colours come
 * first from the bar itself, then from the shared Appearance, then from the painter's defaults.
 * Bar items fall back from their own view to a picture, then to a role glyph from SnapshotGlyphs,
 * then to text, and report their widths so the navigation title can keep clear of them.
 */
#include "platform/ui/SnapshotChrome.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/AlertView.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/ButtonRoles.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/SnapshotGlyphs.hpp"
#include "platform/ui/SnapshotViews.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Toast.hpp"

namespace platform::ui::snapshot {

namespace {

using P = SnapshotPainter;

// A bar item's own view is drawn when it shows something a person knows it
// by (a header, a titled button, a picture at hand); otherwise the item
// reads as the outline names it.
bool showsItsView(P& p, const BarButtonItem& item) {
    // A missing, hidden or zero-width view leaves the fallbacks to speak for the item.
    auto v = item.customView;
    if (!v || v->hidden || v->frame().width <= 0) return false;
    // Any view that is not a button counts as recognisable and is drawn.
    auto b = std::dynamic_pointer_cast<Button>(v);
    if (!b) return true;
    if (!b->currentTitle().empty()) return true;
    auto img = b->currentImage();
    return img && p.canDraw(*img);
}

// Draws one bar item with its leading edge at x (its trailing edge when
// fromRight) and says how wide it is.
double drawBarItem(P& p, const BarButtonItem& item, double x, bool fromRight, Rect content, Color itemColor) {
    if (showsItsView(p, item)) {
        Rect f = item.customView->frame();
        // A zero frame height takes the bar's height; taller views are cut to it, then centred
        // vertically.
        double h = std::min(f.height > 0 ? f.height : content.height, content.height);
        Rect at{fromRight ? x - f.width : x, content.y + (content.height - h) / 2, f.width, h};
        drawTree(p, item.customView, at, content);
        return f.width;
    }
    if (item.image && p.canDraw(*item.image)) {
        Rect at{fromRight ? x - 24 : x, content.midY() - 12, 24, 24};
        p.image(*item.image, at);
        return 24;
    }
    // A picture not at hand: a glyph of what the button does, as the
    // outline names it.
    std::string picture = item.image ? item.image->name : std::string();
    // A custom button with neither title nor drawable picture lends its image's name for the
    // glyph.
    if (auto b = std::dynamic_pointer_cast<Button>(item.customView); b && picture.empty() && b->currentTitle().empty())
        if (auto img = b->currentImage()) picture = img->name;
    if (item.title.empty() && !picture.empty()) {
        Rect at{fromRight ? x - 24 : x, content.midY() - 12, 24, 24};
        // A role without a glyph falls through to the text below.
        if (drawRoleGlyph(p, buttonRole(picture), at, item.tintColor.value_or(itemColor))) return 24;
    }
    auto t = barButtonText(item);
    // Text width plus 4, capped at 80 so one long title cannot take the bar.
    double w = std::min(80.0, p.textWidth(t, 16) + 4);
    p.text(t, {fromRight ? x - w : x, content.y, w, content.height}, Font::system(16),
           item.tintColor.value_or(itemColor), fromRight ? TextAlignment::Right : TextAlignment::Left, 1);
    return w;
}

}  // namespace

void drawNavigationBar(SnapshotPainter& p, NavigationController& nav, Rect navRect) {
    auto& appearance = Appearance::shared();
    auto& bar = nav.navigationBar();
    // Covers the status bar too: 20 + 44 = 64 points from the top of the controller's view.
    Rect r{navRect.x, navRect.y, navRect.width, kStatusBarHeight + kNavigationBarHeight};
    Color background = bar.barTintColor.value_or(appearance.navigationBarTintColor.get().value_or(P::kBarDefault));
    p.fill(r, background);
    // A background picture the bundle lacks leaves the bar's colour showing.
    if (bar.backgroundImage && p.canDraw(*bar.backgroundImage)) p.image(*bar.backgroundImage, r);
    Color titleColor = bar.titleColor.value_or(appearance.navigationBarTitleColor.get().value_or(Color::black()));
    Color itemColor = bar.tintColor.value_or(appearance.navigationBarItemTintColor.get().value_or(P::kSystemBlue));
    Rect content{r.x, r.y + kStatusBarHeight, r.width, kNavigationBarHeight};
    auto top = nav.topViewController();
    // With nothing pushed the bar is only its background.
    if (!top) return;
    auto& ni = top->navigationItem();
    p.save();
    p.clipTo(r);
    double left = content.x + 8;
    // The back title shows only when there are no left items, it is not hidden and something lies
    // below the top controller.
    if (ni.leftBarButtonItems.empty() && !ni.hidesBackButton && nav.viewControllers().size() > 1) {
        std::string back = systemBackTitle(nav);
        double w = std::min(100.0, p.textWidth(back, 17) + 4);
        p.text(back, {left, content.y, w, content.height}, Font::system(17), itemColor, TextAlignment::Left, 1);
        left += w + 8;
    }
    // Each item advances the edge by its width plus an 8-point gap; right items run leftwards from
    // the right edge.
    for (auto& b : ni.leftBarButtonItems) left += drawBarItem(p, *b, left, false, content, itemColor) + 8;
    double right = content.maxX() - 8;
    for (auto& b : ni.rightBarButtonItems) right -= drawBarItem(p, *b, right, true, content, itemColor) + 8;

    // A title view (a pager's page titles) in the middle, moved aside
    // rather than under an item; else the title.
    if (auto tv = ni.titleView; tv && !tv->hidden && tv->frame().width > 0) {
        Rect f = tv->frame();
        double h = std::min(f.height > 0 ? f.height : content.height, content.height);
        double x = content.midX() - f.width / 2;
        // Pushed left to end at the right items, then right of the left items; when both cannot
        // hold, the left edge wins.
        if (x + f.width > right) x = right - f.width;
        x = std::max(x, left);
        drawTree(p, tv, {x, content.y + (content.height - h) / 2, f.width, h}, r);
    } else {
        std::string title = !ni.title.empty() ? ni.title : top->title();
        Font titleFont = appearance.navigationBarTitleFont.get().value_or(Font::boldSystem(17));
        // The same inset on both sides keeps the title centred on the bar: left items ending at
        // 120 on a 320-wide bar leave it 80 points in the middle.
        double inset = std::max({70.0, left - content.x, content.maxX() - right});
        p.text(title, content.insetBy(inset, 0), titleFont, titleColor, TextAlignment::Center, 1);
    }
    p.restore();
}

void drawTabBar(SnapshotPainter& p, TabBarController& tabs, Rect tabRect) {
    auto& appearance = Appearance::shared();
    auto& bar = tabs.tabBar();
    // The bar sits at the bottom of the controller's view, bar.height tall, under a half-point
    // hairline.
    Rect r{tabRect.x, tabRect.maxY() - bar.height, tabRect.width, bar.height};
    p.fill(r, bar.barTintColor.value_or(appearance.tabBarBackgroundColor.get().value_or(P::kBarDefault)));
    p.fill({r.x, r.y, r.width, 0.5}, P::kHairline);
    const auto& vcs = tabs.viewControllers();
    if (vcs.empty()) return;
    // Equal cells: four tabs on 320 points are 80 each.
    double w = r.width / static_cast<double>(vcs.size());
    Color normal = appearance.tabBarItemTitleColor.get().value_or(Color::gray());
    // The selected colour prefers Appearance, then the bar's tint, then system blue.
    Color selected = appearance.tabBarItemSelectedTitleColor.get().value_or(bar.tintColor.value_or(P::kSystemBlue));
    for (std::size_t k = 0; k < vcs.size(); ++k) {
        bool isSelected = static_cast<long>(k) == tabs.selectedIndex();
        auto& ti = vcs[k]->tabBarItem();
        Rect cell{r.x + w * static_cast<double>(k), r.y, w, r.height};
        auto img = isSelected && ti.selectedImage ? ti.selectedImage : ti.image;
        Rect icon{cell.midX() - 12, cell.y + 4, 24, 24};
        // An icon the bundle lacks is a plain outline in the item's colour.
        if (img && p.canDraw(*img)) p.image(*img, icon);
        else if (img) p.stroke(icon.insetBy(2, 2), isSelected ? selected : normal, 1.5, 5);
        p.text(ti.title.empty() ? vcs[k]->title() : ti.title, {cell.x, cell.y + 30, cell.width, 16}, Font::system(10),
               isSelected ? selected : normal, TextAlignment::Center, 1);
        if (!ti.badgeValue.empty()) {
            // Sits right of the cell's centre, at least 18 wide; radius 9 on height 18 rounds its
            // ends fully.
            Rect badge{cell.midX() + 6, cell.y + 2, std::max(18.0, p.textWidth(ti.badgeValue, 12) + 8), 18};
            p.fill(badge, Color{1, 0.23f, 0.19f, 1}, 9);
            p.text(ti.badgeValue, badge, Font::system(12), Color::white(), TextAlignment::Center, 1);
        }
    }
}

void drawToast(SnapshotPainter& p, const Toast& t, Rect host) {
    std::string main = t.labelText, detail = t.detailsLabelText;
    // The widest text, or 37 for the spinner, plus 20 of padding each side, then capped 20 inside
    // the host on each side.
    double w = std::max({p.textWidth(main, 16), p.textWidth(detail, 12), 37.0}) + 40;
    bool busy = t.mode != Toast::Mode::Text;
    // 40 of padding plus 45 for a spinner, 20 for the label and 16 for the details: a text-only
    // toast with a label is 60 tall.
    double h = 40 + (busy ? 45 : 0) + (main.empty() ? 0 : 20) + (detail.empty() ? 0 : 16);
    w = std::min(w, host.width - 40);
    // Centred in the host, then moved down by yOffset.
    Rect box{host.midX() - w / 2, host.midY() - h / 2 + t.yOffset, w, h};
    if (t.dimBackground) p.fill(host, Color{0, 0, 0, 0.3f});
    p.fill(box, Color{0, 0, 0, 0.8f}, 10);
    double y = box.y + 20;
    if (busy) {
        Rect spot{box.midX() - 18, y, 37, 37};
        // The determinate modes add an arc from twelve o'clock, clockwise in proportion to
        // progress: 0.25 draws a quarter.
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

void drawPrompt(SnapshotPainter& p, ButtonPrompt& prompt, Rect screen) {
    p.fill(screen, Color{0, 0, 0, 0.4f});
    long n = prompt.numberOfButtons();
    if (auto alert = dynamic_cast<AlertView*>(&prompt)) {
        double w = 270;
        bool messageShown = !alert->message.empty();
        // Two buttons share one row side by side; more stack one row each, and none or one take
        // one row. Two buttons with a message give 20 + 22 + 40 + 10 + 44 = 136.
        double h = 20 + 22 + (messageShown ? 40 : 0) + 10 + 44 * static_cast<double>(n > 2 ? n : 1);
        Rect box{screen.midX() - w / 2, screen.midY() - h / 2, w, h};
        p.fill(box, Color{0.97f, 0.97f, 0.97f, 1}, 12);
        p.text(alert->title, {box.x + 16, box.y + 20, w - 32, 22}, Font::boldSystem(17), Color::black(),
               TextAlignment::Center, 1);
        if (messageShown)
            p.text(alert->message, {box.x + 16, box.y + 42, w - 32, 40}, Font::system(13), Color::black(),
                   TextAlignment::Center, 2);
        double y = box.maxY() - 44 * static_cast<double>(n > 2 ? n : 1);
        p.fill({box.x, y, w, 0.5}, P::kHairline);
        for (long k = 0; k < n; ++k) {
            Rect br = n == 2 ? Rect{box.x + (k == 0 ? 0 : w / 2), y, w / 2, 44}
                             : Rect{box.x, y + 44 * static_cast<double>(k), w, 44};
            // The cancel button's title is bold.
            p.text(prompt.buttonTitleAtIndex(k), br, k == prompt.cancelButtonIndex() ? Font::boldSystem(17) : Font::system(17),
                   P::kSystemBlue, TextAlignment::Center, 1);
        }
        return;
    }
    double rowH = 44;
    bool titled = !prompt.title.empty();
    double h = rowH * static_cast<double>(n) + (titled ? 40 : 0) + 8;
    // An action sheet rises from the bottom, 8 points inside the screen's edges.
    Rect box{screen.x + 8, screen.maxY() - h - 8, screen.width - 16, h};
    p.fill(box, Color{0.97f, 0.97f, 0.97f, 1}, 12);
    double y = box.y;
    if (titled) {
        p.text(prompt.title, {box.x + 10, y, box.width - 20, 40}, Font::system(13), Color::gray(), TextAlignment::Center, 2);
        y += 40;
    }
    auto* sheet = dynamic_cast<ActionSheet*>(&prompt);
    for (long k = 0; k < n; ++k) {
        // The cancel row is set 8 points apart from the rows above it.
        if (k == prompt.cancelButtonIndex()) y += 8;
        p.fill({box.x, y, box.width, 0.5}, P::kHairline);
        // Only an action sheet has a destructive row, drawn red.
        Color c = sheet && k == sheet->destructiveButtonIndex() ? Color{1, 0.23f, 0.19f, 1} : P::kSystemBlue;
        p.text(prompt.buttonTitleAtIndex(k), {box.x, y, box.width, rowH}, Font::system(20), c, TextAlignment::Center, 1);
        y += rowH;
    }
}

}  // namespace platform::ui::snapshot
