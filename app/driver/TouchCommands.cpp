// Touch: tap, row, swipe, pull, scroll and alert.
#include <algorithm>

#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"

namespace ui = platform::ui;
using namespace command_words;

namespace {

// Taps the collection item a cell shows: the one whose cell it is.
bool tapCollectionItem(const std::shared_ptr<ui::CollectionViewCell>& cell) {
    for (auto p = cell->superview(); p; p = p->superview()) {
        auto list = std::dynamic_pointer_cast<ui::CollectionView>(p);
        if (!list) continue;
        for (long s = 0; s < list->numberOfSections(); ++s)
            for (long i = 0; i < list->numberOfItems(s); ++i)
                if (list->cellForItem({s, i}) == cell) return list->tapItem({s, i});
        return false;
    }
    return false;
}

// The item reading `text` inside the first row that reads `rowText`.
const ui::OutlineItem* findInRow(const ui::ScreenOutline& outline, const std::string& text, const std::string& rowText,
                                 std::string& error) {
    const ui::OutlineItem* row = nullptr;
    for (auto& i : outline.items())
        if ((i.kind == ui::OutlineItem::Kind::Row || i.kind == ui::OutlineItem::Kind::Cell) &&
            i.text.find(rowText) != std::string::npos) {
            row = &i;
            break;
        }
    if (!row) {
        error = "no row on the screen reads \"" + rowText + "\"";
        return nullptr;
    }
    auto inside = [row](const ui::OutlineItem& i) {
        for (auto v = i.view; v; v = v->superview())
            if (v == row->view) return &i != row;
        return false;
    };
    for (int exact = 1; exact >= 0; --exact)
        for (auto& i : outline.items())
            if (inside(i) && (exact ? i.text == text : i.text.find(text) != std::string::npos)) return &i;
    error = "nothing in the row \"" + row->text + "\" reads \"" + text + "\"";
    return nullptr;
}

// Touches an item of the outline as a finger would; false when it takes no touches.
bool touch(const ui::ScreenOutline& outline, const ui::OutlineItem& item) {
    bool ok = false;
    using K = ui::OutlineItem::Kind;
    switch (item.kind) {
        case K::Button: ok = std::static_pointer_cast<ui::Button>(item.view)->tap(); break;
        case K::BarButton:
            ok = item.barButton->tap();
            if (!ok)
                if (auto b = std::dynamic_pointer_cast<ui::Button>(item.barButton->customView)) ok = b->tap();
            break;
        case K::Switch: ok = std::static_pointer_cast<ui::Switch>(item.view)->toggle(); break;
        case K::TextField: ok = std::static_pointer_cast<ui::TextField>(item.view)->becomeFirstResponder(); break;
        case K::Row: ok = item.table->tapRow(item.indexPath); break;
        case K::Cell: ok = item.collection->tapItem(item.indexPath); break;
        case K::Tab: ok = outline.controllers().tabs && outline.controllers().tabs->tapTab(item.index); break;
        case K::PromptButton: ok = outline.prompt() && outline.prompt()->pressButton(item.index); break;
        case K::UtilityButton: {
            auto cell = std::static_pointer_cast<ui::SwipeableTableViewCell>(item.view);
            ok = item.rightSide ? cell->pressRightUtilityButton(item.index) : cell->pressLeftUtilityButton(item.index);
            break;
        }
        case K::Label:
        case K::Tappable:
            // The tap lands on the nearest view that takes taps; in a
            // collection's item, the item is selected.
            for (auto v = item.view; v && !ok; v = v->superview()) {
                if (auto c = std::dynamic_pointer_cast<ui::Button>(v)) ok = c->tap();
                else ok = v->tapGesture();
                if (std::dynamic_pointer_cast<ui::TableViewCell>(v)) break;
                if (auto cell = std::dynamic_pointer_cast<ui::CollectionViewCell>(v); cell && !ok) {
                    ok = tapCollectionItem(cell);
                    break;
                }
            }
            break;
    }
    return ok;
}

// What `tap` and `doubletap` aim at: a number, a text, or a text inside a row.
const ui::OutlineItem* target(const DriverCall& call, std::string& error) {
    auto& w = call.w;
    auto& outline = call.outline;
    if (w.size() < 2 || restAfter(call.line, 1).empty()) {
        error = call.cmd() + " needs what to touch: a number from the outline, \"its text\", or \"text\" in \"row\"";
        return nullptr;
    }
    const ui::OutlineItem* item = nullptr;
    if (w.size() == 2 && wholeNumber(w[1]) > 0 && call.line.find('"') == std::string::npos) {
        item = call.itemArg(1, error);
    } else if (w.size() == 4 && w[2] == "in") {
        // A button of one row: `tap "[btn_clock]" in "切尔西"`.
        item = findInRow(outline, w[1], w[3], error);
    } else {
        // What reads the text exactly and takes touches comes before a
        // title or caption reading the same; an alert's or sheet's button
        // before what lies under it.
        std::string text = restAfter(call.line, 1);
        for (auto& i : outline.items())
            if (!item && i.text == text && i.kind == ui::OutlineItem::Kind::PromptButton) item = &i;
        for (auto& i : outline.items())
            if (!item && i.text == text && i.kind != ui::OutlineItem::Kind::Label) item = &i;
        if (!item && !text.empty()) item = outline.find(text);
        if (!item) error = "nothing on the screen reads \"" + text + "\"";
    }
    return item;
}

// The surface of the movie player on screen (the front-most one), where a
// finger on the picture lands; none when no player is shown.
std::shared_ptr<platform::media::MovieSwipableView> playerSurface() {
    std::shared_ptr<platform::media::MovieSwipableView> found;
    auto window = ui::Application::shared().keyWindow();
    ui::forEachVisibleView(window, [&](const std::shared_ptr<ui::View>& v, ui::Rect, ui::Rect) {
        if (auto player = std::dynamic_pointer_cast<platform::media::MoviePlayerView>(v);
            player && platform::media::MoviePlayer::playerWithView(*player))
            found = player->surface();
        return true;
    });
    return found;
}

}  // namespace

namespace touch_commands {

void tap(DriverCall& call) {
    std::string error;
    if (call.w.size() == 2 && call.w[1] == "player" && call.line.find('"') == std::string::npos) {
        if (call.outline.prompt()) return call.fail(call.promptIsOpen());
        // The picture carries no text to name it by: a tap on it shows or
        // hides the player's own controls.
        auto surface = playerSurface();
        if (!surface) return call.fail("there is no player on the screen");
        return call.acted(surface->tapGesture(1), "the player takes no tap");
    }
    // The phone's own places, named without quotes: the status bar and the app's icon.
    if (call.w.size() == 2 && call.line.find('"') == std::string::npos) {
        if (call.w[1] == "statusbar") return phone_commands::tapStatusBar(call);
        if (call.w[1] == "icon") return phone_commands::tapIcon(call);
    }
    auto item = target(call, error);
    // Under an alert only its buttons are numbered and named.
    if (!item) return call.fail(call.outline.prompt() && call.w.size() >= 2 ? call.promptIsOpen() : error);
    bool ok = touch(call.outline, *item);
    call.acted(ok, "[" + std::to_string(item->number) + "] " + "\"" + item->text + "\" takes no touches");
}

// Two taps in quick succession on the nearest view that waits for them
// (the player's own full screen).
void doubletap(DriverCall& call) {
    std::string error;
    if (call.w.size() == 2 && call.w[1] == "player") {
        // The player's picture carries no text to name it by.
        std::shared_ptr<ui::View> found;
        auto wantsTwo = [](const ui::View& v) {
            for (auto& g : v.gestureRecognizers())
                if (g->enabled && g->kind() == ui::GestureRecognizer::Kind::Tap && g->numberOfTapsRequired == 2)
                    return true;
            return false;
        };
        // The player's touch surface may have no size of its own: its
        // parent's area is what a finger meets.
        auto window = ui::Application::shared().keyWindow();
        ui::forEachVisibleView(window, [&](const std::shared_ptr<ui::View>& v, ui::Rect, ui::Rect) {
            if (wantsTwo(*v)) found = v;
            for (auto& sub : v->subviews())
                if (!found && !sub->hidden && wantsTwo(*sub)) found = sub;
            return !found;
        });
        if (!found) return call.fail("nothing on the screen takes a double tap");
        return call.acted(found->tapGesture(2), "the player takes no double tap");
    }
    auto item = target(call, error);
    if (!item) return call.fail(error);
    bool ok = false;
    for (auto v = item->view; v && !ok; v = v->superview()) ok = v->tapGesture(2);
    call.acted(ok, "[" + std::to_string(item->number) + "] " + "\"" + item->text + "\" takes no double tap");
}

void row(DriverCall& call) {
    auto& w = call.w;
    long s = w.size() == 3 ? wholeNumber(w[1]) : -1, r = w.size() == 3 ? wholeNumber(w[2]) : -1;
    if (s < 0 || r < 0) return call.fail("row needs a section and a row number");
    // A collection's items are addressed as a table's rows are.
    if (auto items = std::dynamic_pointer_cast<ui::CollectionView>(call.outline.mainScrollView())) {
        if (s >= items->numberOfSections() || r >= items->numberOfItems(s))
            return call.fail("the list has no item " + w[1] + " " + w[2]);
        return call.acted(items->tapItem({s, r}), "the item takes no touches");
    }
    auto table = std::dynamic_pointer_cast<ui::TableView>(call.outline.mainScrollView());
    if (!table) return call.fail("there is no list on the screen");
    if (s >= table->numberOfSections() || r >= table->numberOfRows(s))
        return call.fail("the list has no row " + w[1] + " " + w[2]);
    call.acted(table->tapRow({s, r}), "the row takes no touches");
}

// `swipe N|"text" [left|right]`: a finger sweeps sideways over an item. A
// row with buttons takes the sweep and reveals them (a sweep to the left
// those on its right), even inside a paging view; a sweep that starts
// elsewhere turns the page of a paging view holding it (the banner).
void swipe(DriverCall& call) {
    auto& w = call.w;
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "left" && w[2] != "right"))
        return call.fail("swipe needs a number from the outline or \"its text\", then left or right");
    std::string error;
    const ui::OutlineItem* item = nullptr;
    if (wholeNumber(w[1]) > 0 && call.line.find('"') == std::string::npos) {
        item = call.itemArg(1, error);
    } else if (!(item = call.outline.find(w[1]))) {
        error = "nothing on the screen reads \"" + w[1] + "\"";
    }
    if (!item) return call.fail(error);
    auto cell = std::dynamic_pointer_cast<ui::SwipeableTableViewCell>(item->view);
    const bool swipeableRow = cell && item->kind == ui::OutlineItem::Kind::Row &&
                              (!cell->rightUtilityButtons().empty() || !cell->leftUtilityButtons().empty());
    if (swipeableRow) {
        cell->beginSwipe();
        bool ok;
        if (w.size() == 3) ok = cell->swipeTo(w[2] == "left" ? ui::SwipeCellState::Right : ui::SwipeCellState::Left);
        else ok = !cell->rightUtilityButtons().empty() ? cell->swipeTo(ui::SwipeCellState::Right)
                                                       : cell->swipeTo(ui::SwipeCellState::Left);
        return call.acted(ok, "the row has no buttons to show on that side");
    }
    if (w.size() == 3) {
        const bool left = w[2] == "left";
        for (auto v = item->view; v; v = v->superview()) {
            auto pages = std::dynamic_pointer_cast<ui::ScrollView>(v);
            if (!pages || !pages->pagingEnabled || pages->contentSize.width <= pages->bounds().width + 0.5) continue;
            auto off = pages->contentOffset();
            double before = off.x;
            off.x += left ? pages->bounds().width : -pages->bounds().width;
            off.x = std::clamp(off.x, pages->minContentOffset().x, pages->maxContentOffset().x);
            if (off.x == before) return call.fail("there is no page further " + std::string(left ? "right" : "left"));
            pages->swipeTo(off);
            return call.acted(true, "");
        }
    }
    call.fail("[" + std::to_string(item->number) + "] is neither in something that turns pages nor a row with buttons");
}

void pull(DriverCall& call) {
    auto refresh = call.outline.refreshControl();
    if (!refresh) return call.fail("nothing on the screen refreshes by pulling");
    call.acted(refresh->pull(), "the list is refreshing already");
}

void scroll(DriverCall& call) {
    auto& w = call.w;
    if (w.size() != 2 || (w[1] != "up" && w[1] != "down")) return call.fail("scroll needs up or down");
    auto sv = call.outline.mainScrollView();
    if (!sv) return call.fail("nothing on the screen scrolls");
    auto off = sv->contentOffset();
    double page = sv->bounds().height * 0.8;
    off.y += w[1] == "down" ? page : -page;
    off.y = std::clamp(off.y, sv->minContentOffset().y, std::max(sv->minContentOffset().y, sv->maxContentOffset().y));
    sv->swipeTo(off);
    call.acted(true, "");
}

void alert(DriverCall& call) {
    auto prompt = call.outline.prompt();
    if (!prompt) return call.fail("there is no alert on the screen");
    std::string button = restAfter(call.line, 1);
    if (button.empty()) return call.fail("alert needs a button's title or number");
    // By its title, else by its number in the outline.
    bool ok = prompt->pressButton(button);
    if (auto item = call.outline.item(static_cast<int>(wholeNumber(button)));
        !ok && item && item->kind == ui::OutlineItem::Kind::PromptButton)
        ok = prompt->pressButton(item->index);
    call.acted(ok, "the " + prompt->kindName() + " has no button \"" + button + "\"");
}

}  // namespace touch_commands
