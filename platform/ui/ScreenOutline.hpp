#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarItems.hpp"
#include "platform/ui/Geometry.hpp"
#include "platform/ui/TableViewCell.hpp"

namespace platform::ui {

class CollectionView;
class NavigationController;
class RefreshControl;
class ScrollView;
class SwipeableTableViewCell;
class TabBarController;
class TableView;
class ViewController;
class Window;

// Calls fn for every view a person would see in the window, back to front:
// not hidden, not fully transparent, and inside what its scrolling or
// clipping ancestors show. Pending layout runs first, as before the phone
// draws (a list builds its rows). `onScreen` is the view's frame in window
// coordinates (bounds offsets and its ancestors' transforms applied, its
// own not), `clip` the part of the window it may draw into. Returning
// false skips the view's subviews.
// In reading order, a list's rows, headers and footers come top to bottom
// (as a person reads them) rather than back to front.
using VisibleViewVisitor = std::function<bool(const std::shared_ptr<View>& view, Rect onScreen, Rect clip)>;
void forEachVisibleView(const std::shared_ptr<Window>& window, const VisibleViewVisitor& fn, bool readingOrder = false);

// The controllers that make up what is shown: the tab bar (when shown),
// the navigation controller whose bar is shown, and the screen on top.
struct ShownControllers {
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<NavigationController> navigation;  // none when its bar is hidden
    std::shared_ptr<ViewController> top;
};
ShownControllers shownControllers(const std::shared_ptr<Window>& window);

// One thing on screen a person can address by its number.
struct OutlineItem {
    enum class Kind { Label, Button, Switch, TextField, Row, Cell, BarButton, Tab, UtilityButton, Tappable, PromptButton };
    int number = 0;
    Kind kind = Kind::Label;
    std::string text;
    std::shared_ptr<View> view;                // label, control, cell or tappable view
    std::shared_ptr<BarButtonItem> barButton;  // bar buttons
    std::shared_ptr<TableView> table;          // rows
    std::shared_ptr<CollectionView> collection;  // a collection's cells
    IndexPath indexPath;
    long index = 0;  // a tab's, a utility button's or an alert's or sheet's button's index
    bool rightSide = true;  // utility buttons: the right-hand set
};

// The visible screen as text: the navigation title and bar buttons, the
// numbered labels, controls and rows (not those wholly under an opaque
// view drawn over them), the tab bar with the selected tab,
// the toasts showing, the alert or action sheet on top, and any line a
// registered describer adds for a view it knows (the movie player adds
// its state this way). While an alert or sheet is on top only its
// buttons are numbered: it takes every touch, and the screen under it is
// listed as covered. Reads only the public state of views and
// controllers. Main thread only.
class ScreenOutline {
public:
    // The outline of the key window (empty when there is none).
    static ScreenOutline capture();
    static ScreenOutline capture(const std::shared_ptr<Window>& window);

    const std::vector<OutlineItem>& items() const { return items_; }
    // By number (1-based as printed); none when out of range.
    const OutlineItem* item(int number) const;
    // The first item whose text is that text, else the first containing it.
    const OutlineItem* find(const std::string& text) const;
    // The printable outline, one line a thing, ending in a newline.
    const std::string& text() const { return text_; }

    const ShownControllers& controllers() const { return shown_; }
    // The largest scroll view shown that scrolls up and down (the shown
    // page's list, not the sideways pager holding the pages), its pull-to-refresh
    // control, and the alert or action sheet on top.
    std::shared_ptr<ScrollView> mainScrollView() const { return scroll_; }
    std::shared_ptr<RefreshControl> refreshControl() const { return refresh_; }
    std::shared_ptr<ButtonPrompt> prompt() const { return prompt_; }

    // A describer returns a line for a view it recognises (a movie player's
    // view, say), none for the others. Registrations are configuration and
    // survive the reset between tests; the id removes one.
    using Describer = std::function<std::optional<std::string>(const View& view)>;
    static int addDescriber(Describer d);
    static void removeDescriber(int id);

    // Tells views that float over a page by themselves (an overlay's moving
    // labels): they are numbered after the page's fixed views, whose
    // numbers then hold while floating views come and go. Configuration,
    // as describers are.
    using FloatingKind = std::function<bool(const View& view)>;
    static void addFloatingKind(FloatingKind kind);

    // The name of a screen that has no title of its own and is no tab's
    // first page (empty: none known); the app sets it, as configuration.
    // Without one, or when it knows no name, the screen's class names it.
    using ScreenNamer = std::function<std::string(const ViewController& screen)>;
    static void setScreenNamer(ScreenNamer namer);

private:
    std::vector<OutlineItem> items_;
    std::string text_;
    ShownControllers shown_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<RefreshControl> refresh_;
    std::shared_ptr<ButtonPrompt> prompt_;
};

// The alert on screen, else the action sheet (the last shown); none when
// neither is showing.
std::shared_ptr<ButtonPrompt> promptOnTop();

// The system back button's title: "< " and the title of the screen below,
// else the phone's word for back.
std::string systemBackTitle(const NavigationController& nav);

// The title a bar button shows: its title, else its image's name.
std::string barButtonText(const BarButtonItem& item);

}  // namespace platform::ui
