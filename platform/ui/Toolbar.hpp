#pragma once
#include <memory>
#include <vector>

#include "platform/ui/BarItems.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

class Button;

// A bar of items along a screen's bottom edge. Each item shows as a button
// with its picture or title, the items spread evenly across the bar; a tap
// runs the item's action while it is enabled. The buttons take the items'
// pictures, titles and enabled states when updateItems() runs (and at each
// layout): call it after changing an item, as the phone redraws its bar.
// A disabled item is dimmed. Main thread only.
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kDisabledAlpha = 0.35;

    using View::View;

    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    // The button that shows the item; none when the item is not on the bar.
    std::shared_ptr<Button> buttonFor(const BarButtonItem& item) const;
    void updateItems();

    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace platform::ui
