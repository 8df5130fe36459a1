/*
 * Runs the pager: owns one bar and one pane, which create, createWithBarFrame and awakeFromNib
 * each make in the same order: defaults, then views, then observation. Setting barType,
 * indicateViewType or indicateImage forwards the value to the bar, and the pane's content offset
 * drives the indicator while the pane moves. viewDidLoad builds the bar and then the pane from
 * viewControllers. A tap selects a page through naviBarButtonClick and a finished swipe through
 * scrollViewDidEndDecelerating; both clamp the index and then move the indicator, and they either
 * page the pane or scroll the bar.
 */
#include "screens/shell/WLNavigationViewController.hpp"

#include <cmath>

#include "platform/foundation/Environment.hpp"
#include "platform/ui/Animation.hpp"

using platform::ui::Animation;
using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::ScrollView;
using platform::ui::View;

WLNavigationViewController::WLNavigationViewController() = default;

WLNavigationViewController::~WLNavigationViewController() {
    // Unregisters the offset observer so the pane stops calling into this controller once it is
    // gone.
    if (contentView_ && offsetObserver_) contentView_->removeContentOffsetObserver(*offsetObserver_);
}

void WLNavigationViewController::setDefaults() {
    // Observers are cleared first, so the default values set below reach none of them and a later
    // startObserving does not register a second set.
    barType.removeAllObservers();
    indicateViewType.removeAllObservers();
    indicateImage.removeAllObservers();
    barType.set(WLNavigationBarView::Horizontal);
    indicateViewType.set(WLNavigationBarView::Line);
    showIndicateView = true;
    barColor = Color::white();
    indicateColor = Color::darkGray();
}

void WLNavigationViewController::makeViews(Rect barFrame, Rect contentViewFrame) {
    barView_ = View::make<WLNavigationBarView>(barFrame);
    contentView_ = View::make<WLNavigationContentView>(contentViewFrame);
}

void WLNavigationViewController::awakeFromNib() {
    setDefaults();
    makeViews({}, {});
    startObserving();
}

std::shared_ptr<WLNavigationViewController> WLNavigationViewController::create() {
    auto screen = platform::Environment::current().screenSize;
    // On a 320 x 568 screen this gives a bar of (0, 0, 320, 44) and a pane of (0, 44, 320, 504).
    return createWithBarFrame({0, 0, screen.width, kBarHeight}, {0, 44, screen.width, screen.height - 64});
}

std::shared_ptr<WLNavigationViewController> WLNavigationViewController::createWithBarFrame(Rect barFrame,
                                                                                          Rect contentViewFrame) {
    auto controller = std::make_shared<WLNavigationViewController>();
    controller->setDefaults();
    controller->makeViews(barFrame, contentViewFrame);
    controller->startObserving();
    return controller;
}

void WLNavigationViewController::startObserving() {
    barType.observe([this](const std::int32_t& now, const std::int32_t&) {
        if (barView_) barView_->type = now;
    });
    indicateViewType.observe([this](const std::int32_t& now, const std::int32_t&) {
        if (barView_) barView_->indicateViewType = now;
    });
    indicateImage.observe([this](const std::optional<platform::ui::Image>& now, const std::optional<platform::ui::Image>&) {
        if (barView_ && barView_->indicateView) barView_->indicateView->image = now;
    });
    // With no shared owner yet, this weak pointer is empty and the offset observer never acts.
    std::weak_ptr<WLNavigationViewController> weak =
        std::static_pointer_cast<WLNavigationViewController>(weak_from_this().lock());
    offsetObserver_ = contentView_->observeContentOffset(
        [weak](const Point& now, const Point&) {
            if (auto me = weak.lock()) me->contentOffsetChanged(now);
        },
        weak);
}

void WLNavigationViewController::contentOffsetChanged(Point offset) {
    // Only a horizontal bar follows the pane continuously.
    if (!barView_ || !contentView_ || barView_->type != WLNavigationBarView::Horizontal) return;
    const double paneWidth = contentView_->contentSize.width;
    if (paneWidth <= 0) return;  // not built or no pages: nothing to scale by
    // Example: three pages give a pane content width of 960 and a bar content width of 192, so an
    // offset of 320 maps to 64, the start of the second button.
    const double x = offset.x * barView_->contentSize.width / paneWidth;
    barView_->IndicateViewScrollToPoint({x, 0});
}

void WLNavigationViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    edgesForExtendedLayout = 0;
    automaticallyAdjustsScrollViewInsets = false;
    creatBarView();
    creatContentView();
}

void WLNavigationViewController::creatBarView() {
    auto bar = barView_;
    // Needs a shared owner: otherwise shared_from_this throws std::bad_weak_ptr.
    auto me = std::static_pointer_cast<WLNavigationViewController>(shared_from_this());
    bar->scrollsToTop = false;
    bar->itemClickDelegate = std::weak_ptr<ItemClickDelegate>(me);
    bar->type = barType.get();
    // A barItemWidth of 0 keeps the bar's default of 64.
    if (barItemWidth != 0) bar->defaultItemWidth = barItemWidth;
    const double n = static_cast<double>(viewControllers.size());
    // The content size is the page count times the item size, for example 3 × 64 = 192 across.
    if (bar->type == WLNavigationBarView::Horizontal) bar->contentSize = {n * bar->defaultItemWidth, 0};
    else bar->contentSize = {0, n * WLNavigationBarView::kVerticalItemHeight};
    bar->indicateViewType = indicateViewType.get();
    bar->controllers = viewControllers;
    if (showIndicateView) bar->creatIndicateViewWithType(indicateViewType.get());
    bar->creatBarItems();
    bar->bounces = false;
    bar->showsHorizontalScrollIndicator = false;
    bar->showsVerticalScrollIndicator = false;
    bar->backgroundColor = barColor;
    if (bar->indicateView) {
        bar->indicateView->backgroundColor = indicateColor;
        if (indicateImage.get()) bar->indicateView->image = indicateImage.get();
    }
    bar->setScrollDelegate(std::weak_ptr<platform::ui::ScrollViewDelegate>(me));
    view()->addSubview(bar);
}

void WLNavigationViewController::creatContentView() {
    auto pane = contentView_;
    auto me = std::static_pointer_cast<WLNavigationViewController>(shared_from_this());
    // Pages become children before their views are placed in the pane.
    for (auto& page : viewControllers)
        if (page) addChildViewController(page);
    pane->scrollsToTop = false;
    pane->contentSize = {static_cast<double>(viewControllers.size()) * pane->frame().width, 0};
    pane->setScrollDelegate(std::weak_ptr<platform::ui::ScrollViewDelegate>(me));
    // Paging makes each swipe come to rest on a page boundary, which the index calculation after
    // deceleration relies on.
    pane->pagingEnabled = true;
    pane->bounces = false;
    pane->showsHorizontalScrollIndicator = false;
    pane->showsVerticalScrollIndicator = false;
    pane->backgroundColor = Color::white();
    pane->addContentViews(viewControllers);
    view()->addSubview(pane);
}

std::int64_t WLNavigationViewController::clampedIndex(std::int64_t index) const {
    const auto n = static_cast<std::int64_t>(viewControllers.size());
    // Example with 3 pages: 5 becomes 2, -1 becomes 0, and with no pages any index becomes 0.
    if (n == 0 || index < 0) return 0;
    return index >= n ? n - 1 : index;
}

void WLNavigationViewController::naviBarButtonClick(platform::ui::Button& button) {
    // Tag 102 selects page 2; a tag outside the page range is clamped.
    selectedIndex.set(clampedIndex(button.tag - WLNavigationBarView::kButtonTagBase));
    // Holds a strong reference so the controller lives through the rest of this call.
    auto keep = shared_from_this();
    barView_->IndicateViewScrollToIndex(selectedIndex.get());
    auto pane = contentView_;
    const double x = static_cast<double>(selectedIndex.get()) * pane->frame().width;
    // While the pane animates, the offset observer moves the indicator along with it.
    Animation::animate(kPageChangeDuration, [&] { pane->setContentOffset({x, 0}); });
}

void WLNavigationViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    // The bar shares this delegate, so its own decelerations are ignored here.
    if (&scrollView != contentView_.get()) return;
    auto keep = shared_from_this();
    const double w = contentView_->frame().width;
    // The page is truncated: an offset of 650 with a width of 320 gives page 2.
    const double page = w > 0 ? std::trunc(contentView_->contentOffset().x / w) : 0;
    selectedIndex.set(clampedIndex(static_cast<std::int64_t>(page)));
    barView_->IndicateViewScrollToIndex(selectedIndex.get());
    barScrollWithContentView();
}

void WLNavigationViewController::barScrollWithContentView() {
    const double paneWidth = contentView_->frame().width;
    const double p = paneWidth > 0 ? std::trunc(contentView_->contentOffset().x / paneWidth) : 0;
    auto bar = barView_;
    Point o = bar->contentOffset();
    if (bar->type == WLNavigationBarView::Horizontal) {
        const float L = static_cast<float>(p) * bar->itemWidth;
        const float W = static_cast<float>(bar->frame().width);
        // If the button's left edge is at or past the bar width, the bar scrolls so the button's
        // right edge meets the bar's right edge. Example: W 320, item 64, page 5 gives L 320 and
        // o.x 64. If the edge is left of the current offset, the bar scrolls to it; otherwise it
        // stays put.
        if (L >= W) o.x = L - (W - bar->itemWidth);
        else if (L < o.x) o.x = L;
    } else {
        const float T = static_cast<float>(p) * bar->itemHeight;
        const float H = static_cast<float>(bar->frame().height);
        // The vertical case uses a strict comparison, so an item starting exactly at the bar's
        // height does not scroll.
        if (T > H) o.y = T - (H - bar->itemHeight);
        else if (T < o.y) o.y = T;
    }
    Animation::animate(kBarScrollDuration, [&] { bar->setContentOffset(o); });
}
