#pragma once
#include <memory>
#include <vector>

#include "platform/ui/ScrollView.hpp"

namespace platform::ui {
class ViewController;
}

// The pager's pane: pages side by side, one pane width each.
class WLNavigationContentView : public platform::ui::ScrollView {
public:
    using ScrollView::ScrollView;

    // Page i's view goes to (i x width, 0, width, height) in the pane; its
    // height follows the pane's when the pane is resized.
    void addContentViews(const std::vector<std::shared_ptr<platform::ui::ViewController>>& pages);
};
