#pragma once
#include <memory>

#include "platform/ui/SmallControls.hpp"
#include "platform/ui/View.hpp"

// The load-more footer of the list screens: a grey spinner in the middle,
// not spinning until a list starts it.
class LoadingDataView : public platform::ui::View {
public:
    explicit LoadingDataView(platform::ui::Rect frame);

    std::shared_ptr<platform::ui::ActivityIndicator> indicatorView() const { return indicator_; }
    void setIndicatorView(std::shared_ptr<platform::ui::ActivityIndicator> v) { indicator_ = std::move(v); }

    // Made through this, so the spinner can be added as a subview at once
    // (one made otherwise gets it when it is placed in a superview).
    static std::shared_ptr<LoadingDataView> make(platform::ui::Rect frame);
    void didMoveToSuperview() override;

private:
    std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
};
