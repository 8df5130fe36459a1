// The video page's list under the player: related videos, a finished
// match's highlights, the head-to-head history or the live signals. The
// switch between them is here; fetching the items, building their buttons
// and selecting one are still to come.
#include "playback/VideoDetailViewController.hpp"

void VideoDetailViewController::setRecommendView() {
    recommendScrollView()->showsHorizontalScrollIndicator = false;
    recommendScrollView()->showsVerticalScrollIndicator = false;
}

void VideoDetailViewController::changeRecommendViewTo(std::int32_t kind,
                                                      const std::shared_ptr<platform::ui::Button>& selectOn) {
    if (selectOn) selectOn->setSelected(true);
    if (kind == 2) {
        isLive_ = true;
        recommendTitle()->setText(kLiveListTitle);
        recommendType = 2;
        getLiveSignalUrl();
        reloadTableViewDataSource();
        return;
    }
    if (isFirstIn_) {
        loadingIndicateView()->startAnimating();
        replacePreview();
    }
    isLive_ = false;
    if (kind == 1) {
        recommendTitle()->setText(kHistoryListTitle);
        recommendType = 1;
        getHistoryVideoRecommendUrl();
    } else if (kind == 0) {
        recommendTitle()->setText(kRelatedListTitle);
        recommendType = 0;
        getMatchVideoRecommendUrl();
    }
    reloadTableViewDataSource();
}

void VideoDetailViewController::getRelationVideoUrl() {}

void VideoDetailViewController::getMatchVideoRecommendUrl() {}

void VideoDetailViewController::getHistoryVideoRecommendUrl() {}

void VideoDetailViewController::getLiveSignalUrl() {}

void VideoDetailViewController::showRecommendVideo() {}

void VideoDetailViewController::changeVideo(platform::ui::Button&) {}
