#pragma once
#include <memory>
#include <vector>

#include "core/models/ActivityModel.hpp"
#include "core/models/RecommendModel.hpp"
#include "core/models/VideoModel.hpp"
#include "core/util/UniversalViewController.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/SmallControls.hpp"
#include "screens/home/HeaderView.hpp"

namespace platform::ui {
class Storyboard;
}

// The home tab's featured page ("精选"): a header with the banner carousel
// and the activity entry, then one section per category that has videos.
// Every category after the first opens with a big cell carrying its name.
// Taps open the video page, or for a web activity the in-app browser.
// Sections, their counts and the taps all read the one list of categories
// that have videos, so no category shows under another's title.
class RecommendViewController : public UniversalViewController,
                                public ClickHeaderView,
                                public platform::ui::CollectionViewDataSource,
                                public platform::ui::CollectionViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "RecommendViewController";
    static constexpr const char* kTitle = "精选";
    static constexpr const char* kActivityPath = "index.php?c=zvnoFour&a=tobtob";
    static constexpr const char* kFooterIdentifier = "FooterView";
    static constexpr const char* kActivityVideo = "video";
    static constexpr const char* kActivityWeb = "web";

    static void registerScene(platform::ui::Storyboard& storyboard);

    const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<platform::ui::RefreshControl>& refreshControl() const { return refreshControl_; }
    // The categories as the server sent them, and those shown (with videos).
    const std::vector<std::shared_ptr<RecommendModel>>& responsData() const { return responsData_; }
    const std::vector<std::shared_ptr<RecommendModel>>& shownCategories() const { return sections_; }
    const std::vector<std::shared_ptr<VideoModel>>& bannerData() const { return bannerData_; }
    const std::shared_ptr<ActivityModel>& activityModel() const { return activityModel_; }

    void loadView() override;
    void viewDidLoad() override;

    void addRefresh();
    void refreshCollectionView();
    void reloadCollectionViewDataSource();
    void pushToVideoDetailView(platform::ui::View& sender) override;
    void activityPush();
    void setStatusBarClickEvent(bool enabled) override;

    long numberOfSections(platform::ui::CollectionView&) override;
    long numberOfItems(platform::ui::CollectionView&, long section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& cv,
                                                                 platform::ui::IndexPath ip) override;
    std::shared_ptr<platform::ui::CollectionReusableView> viewForSupplementaryElement(
        platform::ui::CollectionView& cv, const std::string& kind, platform::ui::IndexPath ip) override;
    void didSelectItem(platform::ui::CollectionView& cv, platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> referenceSizeForHeader(platform::ui::CollectionView&, long section) override;
    std::optional<platform::ui::Size> referenceSizeForFooter(platform::ui::CollectionView&, long section) override;

private:
    std::shared_ptr<RecommendViewController> self();
    void fetchCategories();
    void setCategories(std::vector<std::shared_ptr<RecommendModel>> list);
    const std::shared_ptr<RecommendModel>* category(long section) const;
    void pushVideoPage(const std::shared_ptr<platform::ui::ViewController>& page);

    std::shared_ptr<platform::ui::CollectionView> collectionView_;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl_;
    std::vector<std::shared_ptr<RecommendModel>> responsData_;
    std::vector<std::shared_ptr<RecommendModel>> sections_;
    std::vector<std::shared_ptr<VideoModel>> bannerData_;
    std::shared_ptr<ActivityModel> activityModel_;
    bool scrollsToTop_ = true;
};
