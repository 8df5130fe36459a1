/*
 * Plain data for bar buttons, navigation items and tab items. Only BarButtonItem has behaviour: a
 * tap that runs its action when it is enabled. NavigationItem offers single-item accessors over
 * its left and right arrays.
 */
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.hpp"

namespace platform::ui {

class BarButtonItem {
public:
    enum class Style { Plain = 0, Bordered = 1, Done = 2 };
    BarButtonItem() = default;
    BarButtonItem(std::string t, std::function<void()> a, Style s = Style::Plain)
        : title(std::move(t)), style(s), action(std::move(a)) {}
    explicit BarButtonItem(std::shared_ptr<View> custom) : customView(std::move(custom)) {}

    std::string title;
    std::optional<Image> image;
    Style style = Style::Plain;
    std::shared_ptr<View> customView;
    std::optional<Color> tintColor;
    bool enabled = true;
    int tag = 0;
    // Called on a tap; capture the owner weakly.
    std::function<void()> action;
    // Test driver.
    bool tap() {
        if (!enabled || !action) return false;
        // The action is copied before the call, so it keeps running even if it reassigns or clears
        // this item's action.
        auto a = action;
        a();
        return true;
    }
};

struct NavigationItem {
    std::string title;
    std::shared_ptr<View> titleView;
    std::vector<std::shared_ptr<BarButtonItem>> leftBarButtonItems;
    std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
    std::shared_ptr<BarButtonItem> backBarButtonItem;
    bool hidesBackButton = false;

    std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
        // The single-item view is the first entry of the array; an empty array reads as null.
        return leftBarButtonItems.empty() ? nullptr : leftBarButtonItems.front();
    }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
        return rightBarButtonItems.empty() ? nullptr : rightBarButtonItems.front();
    }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> i) {
        // Setting replaces the whole array, and a null item leaves it empty.
        leftBarButtonItems.clear();
        if (i) leftBarButtonItems.push_back(std::move(i));
    }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> i) {
        rightBarButtonItems.clear();
        if (i) rightBarButtonItems.push_back(std::move(i));
    }
};

struct TabBarItem {
    std::string title;
    std::optional<Image> image;
    std::optional<Image> selectedImage;
    std::string badgeValue;
    int tag = 0;
};

}  // namespace platform::ui
