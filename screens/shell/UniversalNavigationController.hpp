#pragma once
#include <cstdint>

#include "screens/shell/WLNavigationViewController.hpp"

// The base of the tab roots (home, matches, personal): a pager that shows
// the navigation bar and hands the status-bar tap to its selected page
// only (the bar and the pane never scroll to top).
class UniversalNavigationController : public WLNavigationViewController {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Every page gets setStatusBarClickEvent(false), then the page at the
    // index (when there is one) true.
    void openVCScrollToTopWithCurrentSelectedIndex(std::int64_t index);
};
