/*
 * Mirrors a list of bar items as equal-width buttons. setItems rebuilds one button per item in the
 * same order. updateItems frames the buttons and copies each item's image, title and enabled state
 * onto its button. items_ and buttons_ stay index-aligned, and buttonFor relies on this.
 */
#include "platform/ui/Toolbar.hpp"

#include "platform/ui/Control.hpp"

namespace platform::ui {

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    // The old buttons leave the bar before the lists are replaced.
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    items_ = std::move(items);
    for (auto& item : items_) {
        auto button = View::make<Button>();
        // Weak, so a button's target does not keep its item alive, and a tap after the item is
        // gone does nothing.
        std::weak_ptr<BarButtonItem> weak = item;
        button->addTarget(
            [weak](Control&) {
                if (auto i = weak.lock()) i->tap();
            },
            ControlEvent::TouchUpInside);
        addSubview(button);
        buttons_.push_back(std::move(button));
    }
    setNeedsLayout();
    updateItems();
}

std::shared_ptr<Button> Toolbar::buttonFor(const BarButtonItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return buttons_[i];
    return nullptr;
}

void Toolbar::updateItems() {
    const Rect b = bounds();
    // A 320-wide bar with 4 items gives slot 80, so button i sits at x = 80i.
    const double slot = items_.empty() ? 0 : b.width / static_cast<double>(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = *items_[i];
        auto& button = buttons_[i];
        button->setFrame({static_cast<double>(i) * slot, 0, slot, b.height});
        button->setImage(item.image);
        button->setTitle(item.title);
        button->setEnabled(item.enabled);
        // Disabled buttons are both disabled and dimmed.
        button->alpha = item.enabled ? 1 : kDisabledAlpha;
    }
}

void Toolbar::layoutSubviews() { updateItems(); }

}  // namespace platform::ui
