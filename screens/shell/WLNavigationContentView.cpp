#include "screens/shell/WLNavigationContentView.hpp"

#include "platform/ui/ViewController.hpp"

void WLNavigationContentView::addContentViews(const std::vector<std::shared_ptr<platform::ui::ViewController>>& pages) {
    const double w = frame().width;
    const double h = frame().height;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i]) continue;
        auto v = pages[i]->view();
        v->setFrame({static_cast<double>(i) * w, 0, w, h});
        // A page is as tall as the pane, also when the pane is resized later.
        v->autoresizingMask = platform::ui::View::FlexibleHeight;
        addSubview(v);
    }
}
