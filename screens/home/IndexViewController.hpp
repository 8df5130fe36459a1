#pragma once
#include <memory>

#include "screens/shell/UniversalNavigationController.hpp"

namespace platform::ui {
class Storyboard;
}

// The home tab's root: a pager of the featured page, the ranking and the
// latest videos, whose bar sits in the navigation bar, with a button that
// opens the QR scanner.
class IndexViewController : public UniversalNavigationController {
public:
    static constexpr const char* kStoryboardIdentifier = "IndexViewController";
    static constexpr const char* kSelectedTabImage = "btn_index_pressed";
    static constexpr const char* kScannerButtonImage = "btn_scan";

    static void registerScene(platform::ui::Storyboard& storyboard);

    void viewDidLoad() override;
    // The pager's configuration, before it is built.
    void navigationSettings();
    // The scanner in a navigation stack of its own, presented from the tab.
    void showScanner();

    // The scanner button of the navigation bar.
    const std::shared_ptr<platform::ui::BarButtonItem>& scannerButton() const { return scannerButton_; }

private:
    std::shared_ptr<platform::ui::BarButtonItem> scannerButton_;
};
