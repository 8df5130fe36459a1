/*
 * Builds a text outline of what a window shows, numbering each thing a person could touch so a
 * caller can look it up by number or by text. A transform-aware walk maps every visible view into
 * window coordinates. A Cover pass first records opaque views in drawing order, so views wholly
 * hidden under later ones are skipped. capture then reads the shown controllers, the navigation
 * bar, the views back to front with floating views last, the tabs, the toasts, the describer lines
 * and finally any alert or sheet on top. A prompt's presence turns every other item into an
 * unnumbered covered entry. Describers, floating kinds and the screen namer are process-wide
 * registries kept in function-local statics.
 */
#include "platform/ui/ScreenOutline.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>
#include <map>

#include "platform/ui/CollectionView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/OutlineNaming.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/SystemTexts.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/Application.hpp"

namespace platform::ui {

using namespace outline;

namespace {

// Maps a view's content (bounds) coordinates to the window's: the
// ancestors' positions, bounds offsets and transforms, so that what a
// turned view holds (the player's controls in its own full screen) lies
// where the turned picture shows it.
struct ToWindow {
    // x' = a x + c y + tx, y' = b x + d y + ty
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // Applies the affine map. Example: a=0, b=1, c=-1, d=0 (a quarter turn) sends (10, 0) to (0,
    // 10).
    Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The smallest upright rectangle holding the mapped rectangle.
    Rect box(Rect r) const {
        // All four corners are mapped because a turn can move any of them to an extreme.
        const Point corners[] = {map({r.x, r.y}), map({r.maxX(), r.y}), map({r.x, r.maxY()}), map({r.maxX(), r.maxY()})};
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const auto& q : corners) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        // Example: a 100×40 rectangle under a quarter turn gives a 40×100 box.
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The map of a subview's content: its frame's centre holds its bounds'
    // centre, turned and scaled about it, then moved by its translation.
    ToWindow inside(const View& v) const {
        const Rect f = v.frame(), bounds = v.bounds();
        const Transform t = v.transform();
        // The rotation goes to std::cos and std::sin, so it is read in radians.
        const double cs = std::cos(t.rotation), sn = std::sin(t.rotation);
        // x' = cs·sx·x − sn·sy·y and y' = sn·sx·x + cs·sy·y: the scale is applied before the turn.
        ToWindow local{cs * t.scaleX, sn * t.scaleX, -sn * t.scaleY, cs * t.scaleY, 0, 0};
        const Point bc = bounds.center(), fc = f.center();
        // The translation puts the bounds' centre on the frame's centre plus the view's own
        // translation. Example: bounds (0,0,100,50) under frame (20,30,100,50) with no transform
        // gives tx 20, ty 30; a bounds origin y of 200 would move the content up by 200.
        local.tx = fc.x + t.tx - (local.a * bc.x + local.c * bc.y);
        local.ty = fc.y + t.ty - (local.b * bc.x + local.d * bc.y);
        // Composes this map after local: a point is first mapped by the subview's local map, then
        // by this one.
        return {a * local.a + c * local.b, b * local.a + d * local.b, a * local.c + c * local.d,
                b * local.c + d * local.d, a * local.tx + c * local.ty + tx, b * local.tx + d * local.ty + ty};
    }
};

// The visitor of walk, also given the map of the view's own content.
using MappedVisitor = std::function<bool(const std::shared_ptr<View>&, Rect onScreen, Rect clip, const ToWindow&)>;

void walk(const std::shared_ptr<View>& v, const ToWindow& outer, Rect clip, const MappedVisitor& fn,
          bool readingOrder) {
    // Hidden or nearly transparent views and everything inside them are skipped.
    if (v->hidden || v->alpha <= 0.01) return;
    // Its own transform is not applied to its frame, only to what it holds.
    Rect onScreen = outer.box(v->frame());
    const ToWindow content = outer.inside(*v);
    bool descend = true;
    // A view outside the clip is not reported, but its subviews are still walked. A visitor
    // returning false stops the descent into that view.
    if (onScreen.intersects(clip)) descend = fn(v, onScreen, clip, content);
    if (!descend) return;
    Rect inner = clip;
    // Only clipping views and scroll views narrow the clip for their subviews; other views let
    // children show outside their frame.
    if (v->clipsToBounds || dynamic_cast<ScrollView*>(v.get())) inner = clip.intersection(onScreen);
    if (inner.isEmpty()) return;
    // A copy: a visitor may not change the tree, but a describer could.
    auto subviews = v->subviews();
    // A list adds a section's header after its rows; a person reads it first.
    if (readingOrder && dynamic_cast<ListUpdatePass*>(v.get()))
        std::stable_sort(subviews.begin(), subviews.end(),
                         [](const auto& a, const auto& b) { return a->frame().y < b->frame().y; });
    // Children receive this view's content map, so their frames are read in its bounds
    // coordinates.
    for (auto& s : subviews) walk(s, content, inner, fn, readingOrder);
}

// The map of a view's content, from the window down.
ToWindow contentMap(const View* v) { return v ? contentMap(v->superview().get()).inside(*v) : ToWindow{}; }

void walkWindow(const std::shared_ptr<Window>& window, const MappedVisitor& fn, bool readingOrder) {
    if (!window) return;
    // As before the phone draws: pending layout first (a list builds its rows).
    window->layoutIfNeeded();
    Rect f = window->frame();
    // The window's clip is its own size at the origin.
    walk(window, ToWindow{}, {0, 0, f.width, f.height}, fn, readingOrder);
}

// Opaque views and what of the window they cover, in drawing order: a view
// wholly under one drawn after it (and not inside it) is not seen, so it is
// neither listed nor touched (the page under the player's own full screen).
class Cover {
public:
    // Walks in drawing order (readingOrder false) and gives each view reached a rising number.
    explicit Cover(const std::shared_ptr<Window>& window) {
        walkWindow(window, [&](const std::shared_ptr<View>& v, Rect, Rect clip, const ToWindow& content) {
            order_[v.get()] = next_++;
            // Opaque means the view itself is fully opaque and has a fully opaque background
            // colour. The window and views without a background colour never cover.
            const bool opaque = v != window && v->alpha >= 1 && v->backgroundColor && v->backgroundColor->alpha >= 1;
            if (opaque) {
                // What it covers is its bounds in window coordinates, cut to the clip it was drawn
                // in.
                Rect covered = content.box(v->bounds()).intersection(clip);
                if (!covered.isEmpty()) covers_.push_back({v.get(), order_[v.get()], covered});
            }
            return true;
        }, false);
    }

    bool hides(const View& v, Rect seen) const {
        auto at = order_.find(&v);
        // Views the walk never numbered, or views with nothing seen, are never hidden.
        if (at == order_.end() || seen.isEmpty()) return false;
        constexpr double slack = 0.5;  // a turned view's edges carry rounding
        for (const auto& c : covers_) {
            // Only views drawn later can hide this one.
            if (c.order <= at->second) continue;
            // The cover must hold the whole seen rectangle, give or take the slack. Example: seen
            // (0,0,100,100) is held by a cover at (0.3,0,100,100) but not by one at (1,0,100,100).
            if (c.covered.x > seen.x + slack || c.covered.y > seen.y + slack ||
                c.covered.maxX() < seen.maxX() - slack || c.covered.maxY() < seen.maxY() - slack)
                continue;
            bool inside = false;
            // A cover that lies inside v (v among its ancestors) is part of v, not over it.
            for (const View* p = c.view; p && !inside; p = p->superview().get()) inside = p == &v;
            if (!inside) return true;
        }
        return false;
    }

private:
    struct Covering {
        const View* view;
        std::size_t order;
        Rect covered;
    };
    std::map<const View*, std::size_t> order_;
    std::vector<Covering> covers_;
    std::size_t next_ = 0;
};

// Keyed by the ids addDescriber hands out, which only grow, so the ordered map runs describers in
// the order they were registered.
std::map<int, ScreenOutline::Describer>& describers() {
    static std::map<int, ScreenOutline::Describer> d;
    return d;
}

std::vector<ScreenOutline::FloatingKind>& floatingKinds() {
    static std::vector<ScreenOutline::FloatingKind> kinds;
    return kinds;
}

// A view floats when any registered kind says so; with none registered nothing floats.
bool isFloating(const View& v) {
    for (auto& kind : floatingKinds())
        if (kind(v)) return true;
    return false;
}

ScreenOutline::ScreenNamer& screenNamer() {
    static ScreenOutline::ScreenNamer namer;
    return namer;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// What names a screen without a title of its own: the tab it is the page
// of, else the kind of screen it is.
std::string screenName(const ShownControllers& shown) {
    // With no controller the name is fixed text; otherwise the top controller's own title wins.
    if (!shown.top) return "(no screen)";
    if (!shown.top->title().empty()) return shown.top->title();
    auto selected = shown.tabs ? shown.tabs->selectedViewController() : nullptr;
    auto nav = std::dynamic_pointer_cast<NavigationController>(selected);
    // The tab's name is the name of its first screen only.
    if (selected && (selected == shown.top || (nav && !nav->viewControllers().empty() &&
                                               nav->viewControllers().front() == shown.top))) {
        // The tab's own item title comes first, then the item title of the navigation root it
        // holds.
        if (selected && !selected->tabBarItem().title.empty()) return selected->tabBarItem().title;
        if (nav && !nav->viewControllers().front()->tabBarItem().title.empty())
            return nav->viewControllers().front()->tabBarItem().title;
    }
    auto& top = *shown.top;
    // A registered namer may name the screen; an empty answer falls through to the class name.
    if (auto& namer = screenNamer())
        if (auto name = namer(top); !name.empty()) return name;
    int status = 0;
    // The class name is demangled with the C++ ABI call, and the unique_ptr frees the result with
    // std::free.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(typeid(top).name(), nullptr, nullptr, &status),
                                                 std::free);
    // If demangling fails, the raw typeid name is kept.
    std::string name = status == 0 && plain ? plain.get() : typeid(top).name();
    // Only the part after the last "::" is kept, so platform::ui::Foo becomes Foo.
    if (auto colons = name.rfind("::"); colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

}  // namespace

std::shared_ptr<ButtonPrompt> promptOnTop() {
    // Alerts rank above sheets; within each, the last in the visible list is taken as the one on
    // top.
    if (auto alerts = AlertView::visibleAlerts(); !alerts.empty()) return alerts.back();
    if (auto sheets = ActionSheet::visibleSheets(); !sheets.empty()) return sheets.back();
    return nullptr;
}

std::string systemBackTitle(const NavigationController& nav) {
    const auto& stack = nav.viewControllers();
    std::string back;
    // The back title comes from the controller just below the top: its back item's title if it has
    // a back item, else its title. With one controller, or an empty result, the system back text
    // is used.
    if (stack.size() > 1) {
        auto& below = stack[stack.size() - 2];
        back = below->navigationItem().backBarButtonItem ? below->navigationItem().backBarButtonItem->title
                                                         : below->title();
    }
    return "< " + (back.empty() ? system_texts::back() : back);
}

std::string barButtonText(const BarButtonItem& item) {
    // Order: title, then picture role, then a custom button's name, then a custom label's text,
    // else "[item]".
    if (!item.title.empty()) return item.title;
    if (item.image && !item.image->name.empty()) return pictureText(item.image->name);
    if (auto b = std::dynamic_pointer_cast<Button>(item.customView)) return buttonText(*b);
    if (auto l = std::dynamic_pointer_cast<Label>(item.customView)) return l->text;
    return "[item]";
}

void forEachVisibleView(const std::shared_ptr<Window>& window, const VisibleViewVisitor& fn, bool readingOrder) {
    // Drops the content map for callers outside this file.
    walkWindow(window, [&](const std::shared_ptr<View>& v, Rect onScreen, Rect clip, const ToWindow&) {
        return fn(v, onScreen, clip);
    }, readingOrder);
}

ShownControllers shownControllers(const std::shared_ptr<Window>& window) {
    ShownControllers r;
    if (!window) return r;
    // Descends from the root. Each level sets top. Tab controllers record themselves unless their
    // bar is hidden, then follow the selected page. Navigation controllers record themselves
    // unless their bar is hidden, then follow their top.
    std::function<void(const std::shared_ptr<ViewController>&)> visit = [&](const std::shared_ptr<ViewController>& vc) {
        r.top = vc;
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(vc)) {
            if (!tab->tabBar().hidden) r.tabs = tab;
            if (auto sel = tab->selectedViewController()) visit(sel);
        } else if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
            r.navigation = nav->navigationBarHidden() ? nullptr : nav;
            if (auto top = nav->topViewController()) {
                bool hidesTabs = false;
                // Any controller above the navigation root that asks to hide the bottom bar hides
                // the tabs, even when it is not on top.
                for (auto& c : nav->viewControllers())
                    if (c != nav->viewControllers().front() && c->hidesBottomBarWhenPushed) hidesTabs = true;
                if (hidesTabs) r.tabs = nullptr;
                visit(top);
            }
        }
        // What this controller presents covers everything under it.
        if (auto p = vc->presentedViewController()) {
            // A presentation discards everything found so far, so tabs and bars beneath it are
            // reported only if the presented controller has its own.
            r = {};
            visit(p);
        }
    };
    if (auto root = window->rootViewController()) visit(root);
    return r;
}

ScreenOutline ScreenOutline::capture() { return capture(Application::shared().keyWindow()); }

ScreenOutline ScreenOutline::capture(const std::shared_ptr<Window>& window) {
    ScreenOutline o;
    if (!window) {
        o.text_ = "(no window)\n";
        return o;
    }
    o.shown_ = shownControllers(window);
    // Captions are found first so buttons and tappables can use them as names, and the labels used
    // as names are not listed again.
    const Captions captions = findCaptions(window);
    // An alert or sheet takes every touch until it is answered: what lies
    // under it is listed as covered, without numbers.
    const auto prompt = promptOnTop();
    std::vector<OutlineItem> covered;
    std::string out;
    // Items go to the numbered list, or to covered when a prompt is up and the item is not one of
    // the prompt's buttons. The number is the position in its own list, so with a prompt up its
    // buttons are numbered from 1.
    auto add = [&](OutlineItem::Kind kind, std::string text, std::shared_ptr<View> view = nullptr) -> OutlineItem& {
        auto& items = prompt && kind != OutlineItem::Kind::PromptButton ? covered : o.items_;
        OutlineItem item;
        item.kind = kind;
        item.text = std::move(text);
        item.view = std::move(view);
        item.number = static_cast<int>(items.size()) + 1;
        items.push_back(std::move(item));
        // The returned reference is used at once, before the next add can grow the same vector.
        return items.back();
    };
    // Covered items print with no number.
    auto label = [&](const OutlineItem& i) {
        return prompt && i.kind != OutlineItem::Kind::PromptButton ? std::string()
                                                                    : "[" + std::to_string(i.number) + "] ";
    };

    // The navigation bar.
    if (auto nav = o.shown_.navigation) {
        auto top = nav->topViewController();
        std::string title;
        if (top) {
            auto& ni = top->navigationItem();
            // Title order: the navigation item's title, then the controller's title, then a Label
            // title view's text, then screenName.
            title = !ni.title.empty() ? ni.title : top->title();
            if (auto l = std::dynamic_pointer_cast<Label>(ni.titleView); l && title.empty()) title = l->text;
        }
        out += "== " + (title.empty() ? screenName(o.shown_) : title) + " ==\n";
        std::string bar;
        if (top) {
            auto& ni = top->navigationItem();
            const auto& stack = nav->viewControllers();
            // The system back button is listed only when the top sets no left items, does not hide
            // it, and has a screen to go back to.
            if (ni.leftBarButtonItems.empty() && !ni.hidesBackButton && stack.size() > 1) {
                // The system back button: pops the stack.
                std::weak_ptr<NavigationController> weak = nav;
                // A bar item made for the outline alone: acting on it pops the stack through a
                // weak reference, so the item holds no strong reference to the controller.
                auto item = std::make_shared<BarButtonItem>(systemBackTitle(*nav), [weak] {
                        if (auto n = weak.lock()) n->popViewController(true);
                    });
                auto& i = add(OutlineItem::Kind::BarButton, item->title);
                i.barButton = item;
                bar += "  " + label(i) + i.text;
            }
            // A bar item holding a view of several buttons and labels (a
            // header, say) shows each of them, numbered on its own.
            auto viewParts = [&](const std::shared_ptr<View>& custom) {
                std::vector<std::shared_ptr<View>> found;
                // A custom view that is itself a button or label is read as the bar item, not
                // split into parts.
                if (!custom || std::dynamic_pointer_cast<Button>(custom) || std::dynamic_pointer_cast<Label>(custom))
                    return found;
                std::function<void(const std::shared_ptr<View>&)> collect = [&](const std::shared_ptr<View>& v) {
                    if (v->hidden || v->alpha <= 0.01) return;
                    auto l = std::dynamic_pointer_cast<Label>(v);
                    // Collection stops at buttons and non-empty labels; any other view is searched
                    // into.
                    if (std::dynamic_pointer_cast<Button>(v) || (l && !l->text.empty())) {
                        found.push_back(v);
                        return;
                    }
                    for (auto& sub : v->subviews()) collect(sub);
                };
                collect(custom);
                return found;
            };
            auto listParts = [&](const std::vector<std::shared_ptr<View>>& inside) {
                for (auto& v : inside) {
                    if (auto button = std::dynamic_pointer_cast<Button>(v)) {
                        auto& i = add(OutlineItem::Kind::Button, buttonText(*button), button);
                        // The page a pager shows is marked as the selected tab is.
                        bar += "  " + label(i) + i.text + (button->selected() || isIndicated(*button) ? " *" : "") +
                               (button->enabled() ? "" : " (disabled)");
                    } else {
                        // Anything that is not a button here is a label, since viewParts collects
                        // only buttons and labels.
                        auto& i = add(OutlineItem::Kind::Label, std::static_pointer_cast<Label>(v)->text, v);
                        bar += "  " + label(i) + inQuotes(i.text);
                    }
                }
            };
            auto barItem = [&](const std::shared_ptr<BarButtonItem>& b, bool left) {
                auto inside = viewParts(b->customView);
                // A bar item that is not split prints as "< name" on the left and "name >" on the
                // right.
                if (inside.empty()) {
                    auto& i = add(OutlineItem::Kind::BarButton, barButtonText(*b));
                    i.barButton = b;
                    bar += "  " + label(i) + (left ? "< " : "") + i.text + (left ? "" : " >") +
                           (b->enabled ? "" : " (disabled)");
                    return;
                }
                listParts(inside);
            };
            // Left items, then the title view's parts, then right items, in bar order. A title
            // view that is a single label or button adds nothing here, because viewParts does not
            // split it.
            for (auto& b : ni.leftBarButtonItems) barItem(b, true);
            // A title view of several buttons (a pager's page titles) shows each one.
            listParts(viewParts(ni.titleView));
            for (auto& b : ni.rightBarButtonItems) barItem(b, false);
        }
        if (!bar.empty()) out += "bar:" + bar + "\n";
    } else if (o.shown_.top) {
        // Without a shown navigation bar, the header is the screen's name alone.
        out += "== " + screenName(o.shown_) + " ==\n";
    }

    // The views, back to front.
    std::vector<std::string> toasts, extras;
    // The list a person scrolls is the largest one that moves up and down;
    // a sideways pager holding the pages is taken only when nothing else scrolls.
    double largestScroll = 0, largestSideways = 0;
    std::shared_ptr<ScrollView> sideways;
    // In reading order: a list's section headers come before their rows.
    const bool readingOrder = true;
    // Views that float over the page (an overlay's moving labels) come and
    // go by themselves: numbered after the page's fixed views, they leave
    // the numbers a person read a moment ago unchanged.
    struct Deferred {
        std::shared_ptr<View> view;
        Rect clip;
    };
    std::vector<Deferred> floating;
    // While this is true, floating views are set aside; the second pass below walks them with it
    // false.
    bool deferring = true;
    // Built once before the walk; hides is asked about each view as it is reached.
    const Cover cover(window);
    MappedVisitor visit = [&](const std::shared_ptr<View>& v, Rect onScreen, Rect clip, const ToWindow&) {
        if (deferring && isFloating(*v)) {
            floating.push_back({v, clip});
            return false;
        }
        // A hidden view returns false, so nothing inside it is listed either.
        if (cover.hides(*v, onScreen.intersection(clip))) return false;
        // Every describer sees every view reached, and its lines are printed at the end, after the
        // tabs and toasts.
        for (auto& [id, d] : describers())
            if (auto line = d(*v)) extras.push_back(*line);
        // Toasts are printed near the end rather than in place, and their subviews are never
        // walked.
        if (auto t = std::dynamic_pointer_cast<Toast>(v)) {
            if (t->isShowing()) {
                std::string s = t->labelText;
                if (!t->detailsLabelText.empty()) s += (s.empty() ? "" : " / ") + t->detailsLabelText;
                // Example: progress 0.42 adds " 42%".
                if (t->mode == Toast::Mode::Determinate || t->mode == Toast::Mode::AnnularDeterminate)
                    s += " " + percent(t->progress);
                toasts.push_back(s);
            }
            return false;
        }
        if (auto list = std::dynamic_pointer_cast<TableView>(v)) {
            // An empty table adds a note, but its other subviews are still walked.
            long rows = 0;
            for (long sec = 0; sec < list->numberOfSections(); ++sec) rows += list->numberOfRows(sec);
            if (rows == 0) out += "(empty list)\n";
        }
        if (auto s = std::dynamic_pointer_cast<ScrollView>(v)) {
            // The part of the scroll view inside the clip; its area decides which scroll view a
            // person scrolls.
            Rect seen{std::max(onScreen.x, clip.x), std::max(onScreen.y, clip.y), 0, 0};
            seen.width = std::min(onScreen.maxX(), clip.maxX()) - seen.x;
            seen.height = std::min(onScreen.maxY(), clip.maxY()) - seen.y;
            double area = seen.width * seen.height;
            Rect b = s->bounds();
            // Sideways means content wider than the bounds and no taller, with half a point of
            // slack. Example: content 960×400 in bounds 320×400 is sideways.
            bool onlySideways = s->contentSize.width > b.width + 0.5 && s->contentSize.height <= b.height + 0.5;
            if (!onlySideways && area > largestScroll) {
                largestScroll = area;
                o.scroll_ = s;
            } else if (onlySideways && area > largestSideways) {
                largestSideways = area;
                sideways = s;
            }
        }
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
            auto table = cell->tableView();
            // Only cells the table can place at an index path are listed; others are still walked
            // but not numbered.
            auto ip = table ? table->indexPathForCell(*cell) : std::nullopt;
            if (table && ip) {
                auto& i = add(OutlineItem::Kind::Row, rowText(cell), cell);
                i.table = table;
                i.indexPath = *ip;
                out += label(i) + "row " + std::to_string(ip->section) + " " + std::to_string(ip->row) + ": " +
                       i.text + (cell->isSelected() ? " (selected)" : "") + "\n";
                // A swipe cell that is open lists the utility buttons of the open side, each tied
                // to the cell by its index and side.
                if (auto sw = std::dynamic_pointer_cast<SwipeableTableViewCell>(cell);
                    sw && sw->cellState() != SwipeCellState::Center) {
                    bool right = sw->cellState() == SwipeCellState::Right;
                    auto buttons = right ? sw->rightUtilityButtons() : sw->leftUtilityButtons();
                    for (std::size_t k = 0; k < buttons.size(); ++k) {
                        auto& u = add(OutlineItem::Kind::UtilityButton, buttonText(*buttons[k]), cell);
                        u.index = static_cast<long>(k);
                        u.rightSide = right;
                        out += "    " + label(u) + "swipe button " + inQuotes(u.text) + "\n";
                    }
                }
            }
            // Returning true lets the row's own buttons and controls be listed, indented, below
            // it.
            return true;
        }
        if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(v)) {
            // A collection's item is one line, as a table's row is.
            std::shared_ptr<CollectionView> list;
            // The nearest CollectionView ancestor owns the cell.
            for (auto p = cell->superview(); p && !list; p = p->superview())
                list = std::dynamic_pointer_cast<CollectionView>(p);
            for (auto& ip : list ? list->indexPathsForVisibleItems() : std::vector<IndexPath>{}) {
                // The index path is the visible one whose cell is this cell; with none, the cell
                // is not numbered.
                if (list->cellForItem(ip) != cell) continue;
                auto& i = add(OutlineItem::Kind::Cell, rowText(cell), cell);
                i.collection = list;
                i.indexPath = ip;
                out += label(i) + "cell " + std::to_string(ip.section) + " " + std::to_string(ip.row) + ": " +
                       i.text + (cell->isSelected() ? " (selected)" : "") + "\n";
                break;
            }
            return true;
        }
        // Views inside a table row or collection cell are indented under it.
        std::string indent = inCell(*v) ? "    " : "";
        if (auto b = std::dynamic_pointer_cast<Button>(v)) {
            auto caption = captions.of.find(b.get());
            // A caption found earlier overrides the button's own name.
            auto name = caption != captions.of.end() ? caption->second : buttonName(*b);
            // A button that shows nothing (no title, caption or picture) is
            // not something a person can find on the screen.
            if (name.empty()) return false;
            auto& i = add(OutlineItem::Kind::Button, name, b);
            out += indent + label(i) + "button " + inQuotes(i.text) + (b->enabled() ? "" : " (disabled)") +
                   (b->selected() || isIndicated(*b) ? " (selected)" : "") + "\n";
            return false;
        }
        if (auto s = std::dynamic_pointer_cast<Switch>(v)) {
            auto& i = add(OutlineItem::Kind::Switch, s->isOn() ? "on" : "off", s);
            out += indent + label(i) + "switch " + i.text + "\n";
            return false;
        }
        if (auto f = std::dynamic_pointer_cast<TextField>(v)) {
            // A secure field shows one star per byte of its text.
            std::string shown = f->secureTextEntry ? std::string(f->text().size(), '*') : f->text();
            // Addressed by what a person reads there: the text, else the placeholder.
            auto& i = add(OutlineItem::Kind::TextField, shown.empty() ? f->placeholder : shown, f);
            out += indent + label(i) + "field " + inQuotes(shown) +
                   (f->placeholder.empty() ? "" : " (placeholder " + inQuotes(f->placeholder) + ")") +
                   (f->isFirstResponder() ? " (editing)" : "") + "\n";
            return false;
        }
        // A refresh control is not listed; it is picked up later as the chosen scroll view's.
        if (std::dynamic_pointer_cast<RefreshControl>(v)) return false;
        if (auto dots = std::dynamic_pointer_cast<PageControl>(v)) {
            // Which page of how many: the current dot filled.
            int n = dots->numberOfPages();
            // A single page shows only when the control does not hide for one page; zero pages
            // show nothing.
            if (n > 1 || (n == 1 && !dots->hidesForSinglePage)) {
                std::string line = "page " + std::to_string(dots->currentPage() + 1) + " of " + std::to_string(n) + " ";
                // At most 20 dots. Example: page index 1 of 4 reads "page 2 of 4 ○●○○".
                for (int k = 0; k < n && k < 20; ++k) line += k == dots->currentPage() ? "●" : "○";
                out += indent + line + "\n";
            }
            return false;
        }
        if (auto l = std::dynamic_pointer_cast<Label>(v)) {
            // Labels in cells are already part of their row's text, and caption labels are already
            // the name of what they caption.
            if (l->text.empty() || inCell(*l) || captions.used.count(l.get())) return false;
            auto& i = add(OutlineItem::Kind::Label, l->text, l);
            out += indent + label(i) + "label " + inQuotes(l->text) + "\n";
            return false;
        }
        if (auto a = std::dynamic_pointer_cast<ActivityIndicator>(v); a && a->isAnimating()) out += "(busy)\n";
        if (auto p = std::dynamic_pointer_cast<ProgressView>(v); p && !inCell(*v))
            out += "progress " + percent(p->progress()) + "\n";
        // A tappable view is listed by its row text, else by its caption, and may be listed with
        // empty text. Its subviews are still walked.
        if (v != window && hasTapGesture(*v) && !inCell(*v)) {
            auto text = rowText(v);
            if (auto caption = captions.of.find(v.get()); text.empty() && caption != captions.of.end())
                text = caption->second;
            auto& i = add(OutlineItem::Kind::Tappable, text, v);
            out += indent + label(i) + "tappable " + inQuotes(i.text) + "\n";
        }
        return true;
    };
    walkWindow(window, visit, readingOrder);
    deferring = false;
    // Floating views are walked after everything else, with their parent's content map and the
    // clip they had, so their numbers come last.
    for (auto& f : floating) walk(f.view, contentMap(f.view->superview().get()), f.clip, visit, readingOrder);
    // A sideways scroll view is used only when no up-and-down one was found.
    if (!o.scroll_) o.scroll_ = sideways;
    if (o.scroll_) {
        // If several refresh controls are subviews, the last one is kept.
        for (auto& s : o.scroll_->subviews())
            if (auto r = std::dynamic_pointer_cast<RefreshControl>(s)) o.refresh_ = r;
    }

    if (auto tabs = o.shown_.tabs) {
        std::string line = "tabs:";
        const auto& vcs = tabs->viewControllers();
        for (std::size_t k = 0; k < vcs.size(); ++k) {
            auto& ti = vcs[k]->tabBarItem();
            std::string t = ti.title.empty() ? vcs[k]->title() : ti.title;
            // A navigation tab with no titles of its own takes its root's item title, else the
            // root's title.
            if (auto nav = std::dynamic_pointer_cast<NavigationController>(vcs[k]); nav && t.empty() &&
                                                                                 !nav->viewControllers().empty()) {
                auto& root = nav->viewControllers().front();
                t = root->tabBarItem().title.empty() ? root->title() : root->tabBarItem().title;
            }
            auto& i = add(OutlineItem::Kind::Tab, t);
            i.index = static_cast<long>(k);
            // The selected tab is marked with a star, and a badge value is shown in brackets.
            line += "  " + label(i) + t + (static_cast<long>(k) == tabs->selectedIndex() ? " *" : "") +
                    (ti.badgeValue.empty() ? "" : " (" + ti.badgeValue + ")");
        }
        out += line + "\n";
    }
    for (auto& t : toasts) out += "toast: " + t + "\n";
    for (auto& e : extras) out += e + "\n";

    // The covered note goes just after the header line when there is one, else at the very top.
    if (prompt && !out.empty()) {
        // Under the screen's header: a person sees the screen dimmed.
        auto header = out.starts_with("== ") ? out.find('\n') + 1 : 0;
        out.insert(header, "(covered by the " + prompt->kindName() + ": only its buttons take touches)\n");
    }
    // The alert or sheet on top, its buttons numbered as everything else is.
    if (prompt) {
        o.prompt_ = prompt;
        out += prompt->kindName() + " " + inQuotes(prompt->title);
        if (auto a = std::dynamic_pointer_cast<AlertView>(prompt); a && !a->message.empty())
            out += ": " + inQuotes(a->message);
        out += "\n  buttons:";
        for (long k = 0; k < prompt->numberOfButtons(); ++k) {
            // Prompt buttons are added with kind PromptButton, so they stay numbered while
            // everything else is covered.
            auto& i = add(OutlineItem::Kind::PromptButton, prompt->buttonTitleAtIndex(k));
            i.index = k;
            out += "  " + label(i) + inQuotes(i.text);
        }
        out += "\n";
    }
    if (out.empty()) out = "(empty screen)\n";
    o.text_ = std::move(out);
    return o;
}

const OutlineItem* ScreenOutline::item(int number) const {
    // Numbers are 1-based positions in items_; anything outside that range gives null.
    if (number < 1 || number > static_cast<int>(items_.size())) return nullptr;
    return &items_[static_cast<std::size_t>(number - 1)];
}

const OutlineItem* ScreenOutline::find(const std::string& text) const {
    // An exact match wins over a substring match. Empty text never matches as a substring, but it
    // can match an item whose text is empty.
    for (auto& i : items_)
        if (i.text == text) return &i;
    for (auto& i : items_)
        if (!text.empty() && i.text.find(text) != std::string::npos) return &i;
    return nullptr;
}

int ScreenOutline::addDescriber(Describer d) {
    // Ids start at 1 and are never reused, even after removal.
    static int next = 0;
    describers()[++next] = std::move(d);
    return next;
}

void ScreenOutline::removeDescriber(int id) { describers().erase(id); }

// Kinds can only be added, never removed.
void ScreenOutline::addFloatingKind(FloatingKind kind) { floatingKinds().push_back(std::move(kind)); }

// Replaces any earlier namer; an empty function turns naming off, since screenName tests it before
// calling.
void ScreenOutline::setScreenNamer(ScreenNamer namer) { screenNamer() = std::move(namer); }

}  // namespace platform::ui
