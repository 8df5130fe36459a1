// The video page's list under the player: related videos, a finished
// match's highlights, the head-to-head history or the live signals; the
// switch between them, the item buttons and the selection of an item.
//
// Main thread only. Every fetch's completion replaces the list, whichever
// list is shown by then: the last completion wins. A completion for a
// page that is gone does nothing.
#include <cstdio>

#include "core/models/MatchVideoModel.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/InAppBrowserParams.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "playback/ListBounds.hpp"
#include "playback/VideoDetailViewController.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Rect;

namespace {

// Parses a hex color through ColorExtensions and falls back to white when parsing yields no value,
// so every item color lookup returns a usable color.
Color hexColor(const char* hex) { return ColorExtensions::colorWithHexString(hex).value_or(Color::white()); }

// How long the "no signal" toast stays: after an empty live fetch, and
// after the buttons were rebuilt or a signal was tapped too early.
constexpr double kNoSignalFetchDelay = 1.0;
constexpr double kNoSignalDelay = 1.7;
// Length of the animation that adds each item button to the list; every button gets its own
// animation block.
constexpr double kItemAppearDuration = 0.1;

// Formats the counter with the class's untitled-signal format into a 64-byte buffer; snprintf
// truncates a longer result, so a title never exceeds 63 characters. showRecommendVideo
// pre-increments from zero, so the first untitled signal gets 1.
std::string untitledSignalTitle(int counter) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, VideoDetailViewController::kUntitledSignalFormat, counter);
    return buffer;
}

}  // namespace

// Hides both scroll indicators of the horizontal list; setButtons sets the same flags, so the
// order of the two calls in viewDidLoad does not matter.
void VideoDetailViewController::setRecommendView() {
    recommendScrollView()->showsHorizontalScrollIndicator = false;
    recommendScrollView()->showsVerticalScrollIndicator = false;
}

// Switches the list between three kinds: 2 fetches live signals, 1 the history list, 0 the match's
// videos of type 1 under the related title. Any other kind changes no title or type and only
// reloads the table. The button passed is selected first, and a null pointer selects nothing.
// Every fetch completes later and replaces whatever list is shown then.
void VideoDetailViewController::changeRecommendViewTo(std::int32_t kind,
                                                      const std::shared_ptr<platform::ui::Button>& selectOn) {
    if (selectOn) selectOn->setSelected(true);
    // The live kind returns before the first-entry step below, so isFirstIn_ stays set and no
    // spinner or preview starts; isLive_ is set before the fetch so the buttons built from its
    // result are treated as signals.
    if (kind == 2) {
        isLive_ = true;
        recommendTitle()->setText(kLiveListTitle);
        recommendType = 2;
        getLiveSignalUrl();
        reloadTableViewDataSource();
        return;
    }
    // Runs only while isFirstIn_ is set, which showRecommendVideo clears when it plays a match's
    // first item.
    if (isFirstIn_) {
        loadingIndicateView()->startAnimating();
        replacePreview();
    }
    // Cleared for every non-live kind, unknown ones included, so the coming list is built as
    // playable videos.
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
    // Reloads the table right away, without waiting for the fetch.
    reloadTableViewDataSource();
}

// The server receives the tags encoded twice: once here, once by the client.
void VideoDetailViewController::getRelationVideoUrl() {
    fetchRecommendList(RecommendFetch::Related, {{"a", platform::Value("relatedVideo")},
                                                 {"tags", platform::Value(StringExtensions::urlEncode(tags))},
                                                 {"video_id", platform::Value(video_id)}});
}

// Same action as the live fetch; only the type parameter differs, 1 here against 2 for signals.
void VideoDetailViewController::getMatchVideoRecommendUrl() {
    fetchRecommendList(RecommendFetch::Highlights, {{"a", platform::Value("matchVideo")},
                                                    {"match_id", platform::Value(match_id)},
                                                    {"type", platform::Value(1)}});
}

void VideoDetailViewController::getHistoryVideoRecommendUrl() {
    fetchRecommendList(RecommendFetch::History,
                       {{"a", platform::Value("logVideo")}, {"match_id", platform::Value(match_id)}});
}

void VideoDetailViewController::getLiveSignalUrl() {
    fetchRecommendList(RecommendFetch::LiveSignals, {{"a", platform::Value("matchVideo")},
                                                     {"match_id", platform::Value(match_id)},
                                                     {"type", platform::Value(2)}});
}

// Holds the page only weakly, so a completion arriving after the page is gone finds nothing to
// lock and returns. The list position the model reports is ignored.
void VideoDetailViewController::fetchRecommendList(RecommendFetch fetch, platform::Dictionary params) {
    std::weak_ptr<VideoDetailViewController> weak = self();
    MatchVideoModel::videoList(
        params, [weak, fetch](std::vector<std::shared_ptr<MatchVideoModel>> list,
                              std::optional<platform::Error> error, std::optional<ListPosition>) {
            auto me = weak.lock();
            if (!me || error) return;  // a failed fetch keeps the list and buttons as they are
            me->recommendListArrived(fetch, std::move(list));
        });
}

// Replaces the whole list with the fetched one, whichever kind is shown by now, then passes it to
// ListBounds::cut with kMaxListItems and rebuilds the buttons.
void VideoDetailViewController::recommendListArrived(RecommendFetch fetch,
                                                     std::vector<std::shared_ptr<MatchVideoModel>> list) {
    recommendArray_ = std::move(list);
    if (fetch == RecommendFetch::LiveSignals && recommendArray_.empty()) {
        Tools::showHUDView(view(), kNoSignalToast, kNoSignalFetchDelay);
    }
    if (fetch == RecommendFetch::Related) {
        // The page's own video comes first, whatever the server sent.
        auto own = std::make_shared<MatchVideoModel>();
        own->setMatchVideo_id(video_id);
        own->setVideo_title(text);
        own->setVideo_url(video_url);
        own->setVideo_thumbimg(preview_url);
        // At index 0 the own entry gets the first tag, so selecting it gives playIndex_ 0, which
        // an offline page treats as its download. No check is made for the same id in the server's
        // list; a duplicate would also start selected.
        recommendArray_.insert(recommendArray_.begin(), std::move(own));
    }
    // The cut runs after the own entry is inserted, so that entry counts toward kMaxListItems.
    ListBounds::cut(recommendArray_, kMaxListItems, "video page list");
    showRecommendVideo();
}

// Rebuilds every item button from recommendArray_: the old buttons and every subview of the list
// go first, then one button per item, 2h wide and h tall where h is the list's height, with 10
// points between buttons.
void VideoDetailViewController::showRecommendVideo() {
    auto list = recommendScrollView();
    const double h = list->frame().height;
    recommendButtons_.clear();
    while (!list->subviews().empty()) list->subviews().back()->removeFromSuperview();

    if (isLive_ && recommendArray_.empty()) Tools::showHUDView(view(), kNoSignalToast, kNoSignalDelay);

    std::weak_ptr<VideoDetailViewController> weak = self();
    int untitledSignals = 0;
    const std::size_t n = recommendArray_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& item = recommendArray_[i];
        // A null item gets an empty title and a button that never starts selected.
        std::string title = item ? item->video_title() : std::string();
        // Untitled signals are numbered in order only when the match status is non-zero and the
        // list is live; titled ones do not advance the counter. Example: titles "", "A", "" become
        // 1, A, 2.
        if (match_status != 0 && isLive_ && title.empty()) title = untitledSignalTitle(++untitledSignals);

        // Example: with a list 60 high each button is 120 wide; item 0 starts at x 5, item 1 at
        // 135, item 2 at 265.
        const double x = (2 * h + 10) * static_cast<double>(i) + 5;
        auto button = platform::ui::View::make<Button>(Rect{x, 0, 2 * h, h}, Button::Type::Custom);
        button->setTitle(title, platform::ui::Normal);
        button->showsTouchWhenHighlighted = false;
        button->setTitleColor(Color::black(), platform::ui::Normal);
        button->setTitleColor(Color::lightGray(), platform::ui::Selected);
        button->setTitleColor(Color::lightGray(), platform::ui::Highlighted);
        button->backgroundColor = hexColor(kItemColor);
        button->titleLabel()->numberOfLines = 0;
        button->titleLabel()->textAlignment = platform::ui::TextAlignment::Left;
        button->titleLabel()->font = platform::ui::Font::system(14);
        button->borderWidth = 0.5;
        button->borderColor = hexColor(kItemColor);
        // changeVideo subtracts kItemTagBase from this tag to find the item's index in
        // recommendArray_.
        button->tag = kItemTagBase + static_cast<int>(i);
        button->cornerRadius = 2;
        button->clipsToBounds = true;

        // The item holding the page's current video starts selected and darker, and the list
        // scrolls to its x; with several such items the last one sets the offset.
        if (item && item->matchVideo_id() == video_id) {
            button->setSelected(true);
            button->backgroundColor = hexColor(kSelectedItemColor);
            list->setContentOffset({x, 0});
        }

        button->contentEdgeInsets = {10, 10, 10, 10};
        button->addTarget(
            [weak](Control& sender) {
                auto me = weak.lock();
                auto* pressed = dynamic_cast<Button*>(&sender);
                if (me && pressed) me->changeVideo(*pressed);
            },
            ControlEvent::TouchUpInside, weak);

        platform::ui::Animation::animate(kItemAppearDuration, [&] { list->addSubview(button); });
        recommendButtons_.push_back(button);

        // A match's list plays its first item by itself, once.
        if (i == 0 && match_status != 0 && !isLive_ && isFirstIn_) {
            button->backgroundColor = hexColor(kSelectedItemColor);
            // Cleared before changeVideo so no later list repeats this. If item 0 already is the
            // page's video, its button was selected above and changeVideo returns without playing
            // it.
            isFirstIn_ = false;
            changeVideo(*button);
        }
    }
    // Content width covers n buttons and the trailing margin; example: h 60 and three items give 3
    // * 130 + 5 = 395.
    list->contentSize = {(2 * h + 10) * static_cast<double>(n) + 5, 0};
}

// A button already selected does nothing. Otherwise the item is found by tag, and a tag outside
// the list or a null entry selects an empty model, so the page's fields become that model's empty
// values.
void VideoDetailViewController::changeVideo(platform::ui::Button& item) {
    if (item.selected()) return;
    auto keep = self();  // the selection may present or replace what holds the page
    // Cleared so the play button cannot replay the old stream before the new address is read.
    playUrl.clear();
    // Saved before video_id is overwritten below, so the position is stored under the video being
    // left.
    keepPlayPosition();
    // Lets the first Playing state restore the new video's saved position.
    isFirstPlay_ = true;
    playIndex_ = item.tag - kItemTagBase;
    const bool known = playIndex_ >= 0 && static_cast<std::size_t>(playIndex_) < recommendArray_.size() &&
                       recommendArray_[static_cast<std::size_t>(playIndex_)];
    static const MatchVideoModel kNoItem;
    const MatchVideoModel& chosen = known ? *recommendArray_[static_cast<std::size_t>(playIndex_)] : kNoItem;

    if (isLive_) {
        // A live signal opens in the in-app browser; the buttons stay as they are.
        if (match_status != 2) {
            Tools::showHUDView(view(), kNoSignalToast, kNoSignalDelay);
            return;
        }
        if (videoPlayer()) videoPlayer()->pause();
        auto browser = Tools::mainStoryboard().instantiateViewController(InAppBrowserParams::kStoryboardIdentifier);
        auto* params = dynamic_cast<InAppBrowserParams*>(browser.get());
        auto parent = parentViewController();
        // Without a browser of the expected type or a parent to present it, nothing opens and the
        // player stays paused.
        if (!params || !parent) return;
        params->URL = chosen.video_url();
        parent->presentViewController(Tools::navigationController(browser), true);
        return;
    }

    if (videoPlayer()) videoPlayer()->stop();
    clearCommentOverlay();
    // A download asked for before the address was read belonged to the video shown.
    cancelPendingDownload();
    // Restarts already spent, and where they failed, belonged to it as well.
    resetLoadRestarts();

    // Scans the list's subviews, skipping any that are not buttons, so exactly the pressed item
    // ends selected.
    for (const auto& subview : recommendScrollView()->subviews()) {
        auto other = std::dynamic_pointer_cast<Button>(subview);
        if (!other || other.get() == &item) continue;
        other->setSelected(false);
        other->backgroundColor = hexColor(kItemColor);
    }
    item.setSelected(true);
    item.backgroundColor = hexColor(kSelectedItemColor);

    // The tags are copied too, so a later related fetch uses the new video's tags.
    video_id = chosen.matchVideo_id();
    video_url = chosen.video_url();
    text = chosen.video_title();
    preview_url = chosen.video_thumbimg();
    tags = chosen.tags();

    if (Tools::shouldAutoPlay()) {
        hasPlayTask_ = true;
        // On an offline page (playType 1) index 0 is the page's own entry, so it plays the
        // download without reading any address.
        if (playIndex_ == 0 && playType == 1) {
            mediaPlayWithUrl(std::nullopt);  // an offline page's own entry plays the download
        } else {
            parameterURL(video_url);
        }
    } else {
        // Without autoplay the player is stopped and sent back and the play button shows, but the
        // address is still read so playVideo has it ready.
        if (videoPlayer()) {
            videoPlayer()->stop();
            view()->sendSubviewToBack(videoPlayer()->view());
        }
        hasPlayTask_ = false;
        playButton()->hidden = false;
        view()->bringSubviewToFront(playButton());
        parameterURL(video_url);
    }

    reloadTableViewDataSource();

    replacePreview();
    showLoadingCover();
    // The comment overlay starts again from the first comment for the new video.
    latestCommentIndex_ = 0;
}
