#include "platform/ui/ScreenSnapshot.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/SnapshotChrome.hpp"
#include "platform/ui/SnapshotPainter.hpp"
#include "platform/ui/SnapshotViews.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

// What a turned view may draw into: its ancestors' clip is applied before it turns.
constexpr Rect kUnclipped{-1e5, -1e5, 2e5, 2e5};

// The window's views back to front, then what lies over them: the buttons
// of swiped rows, the bars, the toasts and a prompt.
void drawWindow(SnapshotPainter& p, const std::shared_ptr<Window>& window, Rect screen) {
    // The window's background (black on the phone when none is set shows
    // nothing useful; white reads better and is what the screens assume).
    p.fill(screen, window->backgroundColor.value_or(Color::white()));
    auto shown = shownControllers(window);
    std::vector<std::pair<std::shared_ptr<Toast>, Rect>> toasts;
    std::vector<std::tuple<std::shared_ptr<SwipeableTableViewCell>, Rect, Rect>> swiped;
    forEachVisibleView(window, [&](const std::shared_ptr<View>& v, Rect r, Rect clip) {
        if (v == window) return true;
        if (auto t = std::dynamic_pointer_cast<Toast>(v)) {
            if (t->isShowing()) toasts.emplace_back(t, r);
            return false;
        }
        // A turned view (the player's own full screen) is drawn turned
        // about its centre, with all it holds.
        if (double turn = v->transform().rotation; turn != 0) {
            p.save();
            p.clipTo(clip);
            cairo_translate(p.cr(), r.midX(), r.midY());
            cairo_rotate(p.cr(), turn);
            cairo_translate(p.cr(), -r.midX(), -r.midY());
            snapshot::drawTree(p, v, r, kUnclipped);
            p.restore();
            return false;
        }
        if (auto cell = std::dynamic_pointer_cast<SwipeableTableViewCell>(v);
            cell && cell->cellState() != SwipeCellState::Center)
            swiped.emplace_back(cell, r, clip);
        p.save();
        p.clipTo(clip);
        snapshot::drawView(p, v, r);
        p.restore();
        return !snapshot::drawsItsOwnParts(*v);
    });
    for (auto& [cell, r, clip] : swiped) {
        p.save();
        p.clipTo(clip);
        snapshot::drawRevealedButtons(p, *cell, r);
        p.restore();
    }
    auto onScreen = [&](const std::shared_ptr<ViewController>& vc) {
        auto v = vc->view();
        return v->convertRect(v->bounds(), nullptr);
    };
    if (shown.navigation && shown.navigation->isViewLoaded() && shown.navigation->view()->window() == window)
        snapshot::drawNavigationBar(p, *shown.navigation, onScreen(shown.navigation));
    if (shown.tabs && shown.tabs->isViewLoaded() && shown.tabs->view()->window() == window)
        snapshot::drawTabBar(p, *shown.tabs, onScreen(shown.tabs));
    for (auto& [t, r] : toasts) snapshot::drawToast(p, *t, r);
    if (auto prompt = promptOnTop()) snapshot::drawPrompt(p, *prompt, screen);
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
    Rect frame = window->frame();
    int w = std::max(1, static_cast<int>(std::lround(frame.width)));
    int h = std::max(1, static_cast<int>(std::lround(frame.height)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    {
        SnapshotPainter p(cr);
        drawWindow(p, window, {0, 0, frame.width, frame.height});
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
