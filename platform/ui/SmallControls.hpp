#pragma once
#include <string>

#include "platform/ui/Control.hpp"

namespace platform::ui {

class Switch : public Control {
public:
    explicit Switch(Rect frame = {}) : Control({frame.x, frame.y, 51, 31}) {}
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false) {
        (void)animated;
        on_ = on;
    }
    std::optional<Color> onTintColor;
    // Test driver: the user flips it; sends ValueChanged.
    bool toggle();

private:
    bool on_ = false;
};

class ActivityIndicator : public View {
public:
    enum Style { WhiteLarge = 0, White = 1, Gray = 2 };
    explicit ActivityIndicator(Style style = White);
    Style style() const { return style_; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped = true;
    std::optional<Color> color;

private:
    Style style_;
    bool animating_ = false;
};

class PageControl : public Control {
public:
    using Control::Control;
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    // Clamped to the pages there are, as on the phone.
    void setCurrentPage(int p);
    bool hidesForSinglePage = false;
    std::optional<Color> pageIndicatorTintColor;
    std::optional<Color> currentPageIndicatorTintColor;

private:
    int pages_ = 0;
    int current_ = 0;
};

// Pull to refresh. The owner listens for ValueChanged.
class RefreshControl : public Control {
public:
    RefreshControl() : Control({0, -60, 320, 60}) {}
    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing() { refreshing_ = true; }
    void endRefreshing() { refreshing_ = false; }
    std::string attributedTitle;
    std::optional<Color> tintColor;
    // Test driver: the user pulls the list down. Starts refreshing and sends
    // ValueChanged unless a refresh is already running.
    bool pull();

private:
    bool refreshing_ = false;
};

// A progress bar (or ring): a value from 0 to 1.
class ProgressView : public View {
public:
    using View::View;
    float progress() const { return progress_; }
    // Clamped to 0..1; a value that is not a number reads as 0.
    void setProgress(float p, bool animated = false);
    std::optional<Color> progressTintColor;
    std::optional<Color> trackTintColor;

private:
    float progress_ = 0;
};

}  // namespace platform::ui
