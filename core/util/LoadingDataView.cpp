#include "core/util/LoadingDataView.hpp"

using namespace platform::ui;

LoadingDataView::LoadingDataView(Rect frame) : View(frame) {
    indicator_ = View::make<ActivityIndicator>(ActivityIndicator::Gray);
    // The centre of the footer's frame: its middle for the zero origin the lists use.
    indicator_->setCenter(frame.center());
}

std::shared_ptr<LoadingDataView> LoadingDataView::make(Rect frame) {
    auto v = View::make<LoadingDataView>(frame);
    v->addSubview(v->indicator_);
    return v;
}

void LoadingDataView::didMoveToSuperview() {
    if (indicator_ && !indicator_->superview()) addSubview(indicator_);
}
