#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/models/ActivityModel.hpp"
#include "core/models/VideoModel.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SmallControls.hpp"

class CustomImageView;

// Receives the taps of the featured page's header: a banner image (tag
// 200 + its position) or the activity entry (tag 1001).
class ClickHeaderView {
public:
    virtual ~ClickHeaderView() = default;
    virtual void pushToVideoDetailView(platform::ui::View& sender) = 0;
};

// The featured page's header: a banner carousel of videos with its page
// dots and the shown video's title, above the activity entry. The carousel
// does not turn by itself. Configuring it again replaces the banner images.
class HeaderView : public platform::ui::CollectionReusableView, public platform::ui::ScrollViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "HeaderView";
    static constexpr const char* kBannerPlaceholder = "beijing";
    static constexpr const char* kActivityPlaceholder = "btn_me";
    static constexpr int kBannerTagBase = 200;
    static constexpr int kActivityTag = 1001;
    static constexpr double kActivityHeight = 45;
    static constexpr double kDotsSpan = 4;  // the dots span about four dots' width

    explicit HeaderView(platform::ui::Rect frame = {});

    // Outlets (owned by the header's view tree).
    const std::shared_ptr<platform::ui::ImageView>& iconImage() const { return iconImage_; }
    const std::shared_ptr<platform::ui::Label>& activityTitle() const { return activityTitle_; }
    const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::ui::Label>& imageTitle() const { return imageTitle_; }
    const std::shared_ptr<platform::ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<platform::ui::Button>& activityClick() const { return activityClick_; }
    // The banner images now in the carousel, in order.
    std::vector<std::shared_ptr<CustomImageView>> bannerImages() const;

    std::weak_ptr<ClickHeaderView> delegate;
    std::vector<std::string> titles;

    void awakeFromNib() override;
    void setScrollViewWithData(const std::vector<std::shared_ptr<VideoModel>>& videos);
    void setActivityViewWithModel(const std::shared_ptr<ActivityModel>& model);
    // The carousel came to rest: its page's dot and title.
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

private:
    void showTitle(long page);
    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::Label> activityTitle_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<platform::ui::Label> imageTitle_;
    std::shared_ptr<platform::ui::PageControl> pageControl_;
    std::shared_ptr<platform::ui::Button> activityClick_;
};
