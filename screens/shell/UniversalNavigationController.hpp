#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/util/ScreenType.hpp"
#include "screens/shell/WLNavigationViewController.hpp"

// The base of the tab roots (home, matches, personal): a pager that shows
// the navigation bar and hands the status-bar tap to its selected page
// only (the bar and the pane never scroll to top).
class UniversalNavigationController : public WLNavigationViewController {
public:
    // The tab roots' shared look.
    static constexpr const char* kTabBarColor = "f1efef";
    static constexpr const char* kNavigationBackground = "nav_background";
    static constexpr double kTabBarHeight = 49;
    static constexpr double kTopBarsHeight = 64;
    // The share of the screen's width a pager bar in the navigation bar takes.
    static constexpr double kBarWidthShare = 0.7;

    // A page of the pager: its storyboard scene, its type and its title.
    struct PageSpec {
        const char* identifier;
        ScreenType type;
        const char* title;
    };

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Every page gets setStatusBarClickEvent(false), then the page at the
    // index (when there is one) true.
    void openVCScrollToTopWithCurrentSelectedIndex(std::int64_t index);

protected:
    // The pager's pages, made from their scenes (one not registered is left out).
    void makePages(std::initializer_list<PageSpec> pages);
    // A pager whose bar will sit in the navigation bar: the bar takes
    // kBarWidthShare of the width, the pages the height between the bars.
    void layOutNavigationBarPager(std::size_t pageCount);
    // Moves the built bar into the navigation bar, as its title view.
    void moveBarIntoNavigationBar();
    // The tab's look: its selected image (drawn as it is), the tab bar's
    // colour and the navigation bar's background.
    void styleTab(const char* selectedTabImage);
};
