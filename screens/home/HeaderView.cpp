/*
 * Lays out the featured page's header in code: a paged scroll view of banner images with a title
 * and page dots over its lower edge, and an activity row below it. The constructor sizes the parts
 * from the screen width. awakeFromNib attaches the parts and makes the header the scroll view's
 * delegate. setScrollViewWithData and setActivityViewWithModel fill the parts, and either may be
 * called again. Taps reach the weakly held delegate through weak captures of the header, so if the
 * header or the delegate is gone, the tap does nothing. The header must be owned by a shared_ptr,
 * because several methods call shared_from_this.
 */
#include "screens/home/HeaderView.hpp"

#include <cmath>

#include "core/util/CustomImageView.hpp"
#include "platform/foundation/Environment.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::PageControl;
using platform::ui::Rect;
using platform::ui::ScrollView;
using platform::ui::Transform;
using platform::ui::View;

namespace {
constexpr int kScaleAspectFill = 2;
double screenWidth() { return platform::Environment::current().screenSize.width; }
// The banner's 640:350 shape, less the activity row; for example, a width of 320 gives 175 minus
// 45, which is 130.
double bannerHeight() { return screenWidth() * 350 / 640 - HeaderView::kActivityHeight; }
}  // namespace

HeaderView::HeaderView(Rect frame) : CollectionReusableView(frame) {
    const double w = screenWidth();
    const double bh = bannerHeight();
    scrollView_ = View::make<ScrollView>(Rect{0, 0, w, bh});
    // The title and the dots share the banner's bottom 24 points, drawn over the images.
    imageTitle_ = View::make<Label>(Rect{8, bh - 24, w - 100, 24});
    imageTitle_->textColor = Color::white();
    pageControl_ = View::make<PageControl>(Rect{w - 90, bh - 24, 80, 24});
    iconImage_ = View::make<ImageView>(Rect{8, bh + 5, 35, 35});
    activityTitle_ = View::make<Label>(Rect{51, bh + 5, w - 60, 35});
    // The button covers the whole activity row. It is added after the icon and the title, so it
    // lies on top and takes taps anywhere in the row.
    activityClick_ = View::make<Button>(Rect{0, bh, w, kActivityHeight});
}

// Keeps only the CustomImageView children, so any other subviews of the scroll view are left out.
std::vector<std::shared_ptr<CustomImageView>> HeaderView::bannerImages() const {
    std::vector<std::shared_ptr<CustomImageView>> out;
    for (auto& v : scrollView_->subviews())
        if (auto image = std::dynamic_pointer_cast<CustomImageView>(v)) out.push_back(image);
    return out;
}

void HeaderView::awakeFromNib() {
    // Adds the parts only when the scroll view is not already a child, so a second wake does not
    // add them twice.
    if (scrollView_->superview().get() != this) {
        for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{
                 scrollView_, imageTitle_, pageControl_, iconImage_, activityTitle_, activityClick_})
            addSubview(v);
    }
    pageControl_->setCurrentPage(0);
    // The scroll view holds the header only weakly, which needs the shared ownership that
    // shared_from_this requires.
    scrollView_->setScrollDelegate(std::weak_ptr<platform::ui::ScrollViewDelegate>(
        std::static_pointer_cast<HeaderView>(shared_from_this())));
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->scrollsToTop = false;
    pageControl_->userInteractionEnabled = false;
    iconImage_->clipsToBounds = true;
    // Half the 35-point width, 17.5, rounds the icon into a circle.
    iconImage_->cornerRadius = iconImage_->frame().width / 2;
}

void HeaderView::setScrollViewWithData(const std::vector<std::shared_ptr<VideoModel>>& videos) {
    const auto n = static_cast<int>(videos.size());
    pageControl_->setNumberOfPages(n);
    // With no banner there are no dots to spread: keep the natural size.
    const double scale = n > 0 ? kDotsSpan / n : 1;
    pageControl_->setTransform(Transform::scale(scale, scale));

    // A new configuration replaces the images of the last one.
    for (auto& old : bannerImages()) old->removeFromSuperview();

    const double w = screenWidth();
    std::vector<std::string> list;
    std::weak_ptr<HeaderView> weak = std::static_pointer_cast<HeaderView>(shared_from_this());
    for (int i = 0; i < n; ++i) {
        const auto& video = videos[static_cast<std::size_t>(i)];
        // A null record keeps its page, with an empty title and an empty image URL.
        list.push_back(video ? video->video_title() : "");
        // Page i starts at i times the screen width; with a width of 320, the third image starts
        // at x 640.
        auto image = View::make<CustomImageView>(Rect{i * w, 0, w, bannerHeight()});
        image->setImageWithURL(video ? video->video_thumbimg() : "", Image::named(kBannerPlaceholder));
        image->contentMode = kScaleAspectFill;
        image->clipsToBounds = true;
        // The tag tells the delegate which banner was tapped; the third banner is 202.
        image->tag = kBannerTagBase + i;
        image->addTarget(weak, [weak](CustomImageView& sender) {
            auto me = weak.lock();
            if (!me) return;
            if (auto d = me->delegate.lock()) d->pushToVideoDetailView(sender);
        });
        scrollView_->addSubview(image);
    }
    // The content is n pages wide, each page as wide as the header's frame.
    scrollView_->contentSize = {frame().width * n, 0};
    titles = std::move(list);
    showTitle(0);
}

void HeaderView::showTitle(long page) {
    // A page outside the titles shows empty text.
    imageTitle_->text = page >= 0 && page < static_cast<long>(titles.size()) ? titles[static_cast<std::size_t>(page)] : "";
}

void HeaderView::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (&scrollView != scrollView_.get()) return;
    const double w = scrollView.frame().width;
    // The page is the offset divided by the width, truncated: 650 over 320 gives page 2. A zero
    // width gives page 0.
    long page = w > 0 ? static_cast<long>(std::trunc(scrollView.contentOffset().x / w)) : 0;
    const long n = pageControl_->numberOfPages();
    // Clamped to the number of dots, so no dot beyond the last is set.
    if (page < 0 || n == 0) page = 0;
    else if (page >= n) page = n - 1;
    pageControl_->setCurrentPage(static_cast<int>(page));
    showTitle(page);
}

void HeaderView::setActivityViewWithModel(const std::shared_ptr<ActivityModel>& model) {
    // A null model clears the icon URL and the title.
    iconImage_->setImageWithURL(model ? model->avatar() : "", Image::named(kActivityPlaceholder));
    activityTitle_->text = model ? model->title() : "";
    activityClick_->tag = kActivityTag;
    // One target, however often the header is configured.
    activityClick_->removeAllTargets();
    std::weak_ptr<HeaderView> weak = std::static_pointer_cast<HeaderView>(shared_from_this());
    activityClick_->addTarget(
        [weak](Control& sender) {
            auto me = weak.lock();
            if (!me) return;
            if (auto d = me->delegate.lock()) d->pushToVideoDetailView(sender);
        },
        ControlEvent::TouchUpInside);
}
