/*
 * Builds and runs the video page's screen. loadView lays out the player area, four mode buttons,
 * the list, the comment table and bar, the overlay views and the loading cover. viewDidLoad
 * dresses the buttons for the screen type, starts a local HTTP server when the video has an HLS
 * download record, creates the web view, and starts the first list and address read. Player and
 * keyboard notifications reach the page through weakly held observers that subscribe registers and
 * the destructor removes. The appearance handlers track isVideoPlayPage_ and stand aside during
 * the platform's full screen, and leaving the page ends in dismiss, which saves the position,
 * releases player and web view and takes the page away.
 */
#include "playback/VideoDetailViewController.hpp"

#include <algorithm>

#include "core/net/APIClient.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/GameEngine.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"

using platform::ui::ActivityIndicator;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::ControlState;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::ScrollView;
using platform::ui::TableView;
using platform::ui::TextField;
using platform::ui::Transform;
using platform::ui::View;

namespace {

// The comment overlay's on/off button and the match page's TV button.
constexpr const char* kOverlayImage = "btn_danmu";
constexpr const char* kTVImage = "btn_tv";

// Selected-state image name: the normal name with "_pressed" appended, so btn_danmu gives
// btn_danmu_pressed.
std::string pressedImageName(const std::string& name) { return name + "_pressed"; }

// Sets the corner radius to half the width, a circle for square views such as the 44-point mode
// buttons; a null view is skipped.
void clipToCircle(const std::shared_ptr<View>& view) {
    if (!view) return;
    view->cornerRadius = view->frame().width / 2;
    view->clipsToBounds = true;
}

}  // namespace

// Each instantiation of the scene makes a new page through this factory, which also gives the page
// the shared ownership self() needs.
void VideoDetailViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<VideoDetailViewController>(); });
}

// Works only once a shared_ptr owns the page; otherwise shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<VideoDetailViewController> VideoDetailViewController::self() {
    return std::static_pointer_cast<VideoDetailViewController>(shared_from_this());
}

// What the scene lays out: the player area on top, the four mode buttons
// under it, the list title and the horizontal list, then the comment table
// above the comment bar; back and share over the player area.
void VideoDetailViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    const auto screen = platform::Environment::current().screenSize;
    const double width = screen.width;
    // The player area is 70/120 of the width; example: a width of 375 gives 218.75.
    const double playHeight = width / 120 * 70;
    root->setFrame({0, 0, width, screen.height});
    root->backgroundColor = Color::white();

    playRectView_ = View::make<View>(Rect{0, 0, width, playHeight});
    playRectView_->backgroundColor = Color::black();
    root->addSubview(playRectView_);

    std::weak_ptr<VideoDetailViewController> weak = self();
    // Hooks a button's tap to a member action. The target holds the page weakly and checks that
    // the sender is a Button, so a tap after the page is gone does nothing.
    auto wire = [&](const std::shared_ptr<Button>& button, void (VideoDetailViewController::*action)(Button&)) {
        button->addTarget(
            [weak, action](Control& sender) {
                auto me = weak.lock();
                auto* pressed = dynamic_cast<Button*>(&sender);
                if (me && pressed) ((*me).*action)(*pressed);
            },
            ControlEvent::TouchUpInside, weak);
    };

    const double rowY = playHeight + 8;
    const double slot = width / 4;
    for (int i = 0; i < 4; ++i) {
        // Four equal slots with a 44-point button centred in each and its title 2 points below;
        // example: width 375 gives slots 93.75 wide and the first button at x 24.875.
        auto button = View::make<Button>(Rect{slot * i + (slot - 44) / 2, rowY, 44, 44});
        auto title = View::make<Label>(Rect{slot * i, rowY + 46, slot, 16});
        title->font = platform::ui::Font::system(12);
        title->textAlignment = platform::ui::TextAlignment::Center;
        root->addSubview(button);
        root->addSubview(title);
        buttons_.push_back(button);
        buttonTitles_.push_back(title);
    }
    wire(buttons_[0], &VideoDetailViewController::clickButton1);
    wire(buttons_[1], &VideoDetailViewController::clickButton2);
    wire(buttons_[2], &VideoDetailViewController::clickButton3);
    wire(buttons_[3], &VideoDetailViewController::clickButton4);

    const double listTop = rowY + 70;
    recommendTitle_ = View::make<Label>(Rect{10, listTop, width - 20, 20});
    recommendTitle_->font = platform::ui::Font::system(14);
    root->addSubview(recommendTitle_);
    recommendScrollView_ = View::make<ScrollView>(Rect{0, listTop + 24, width, 60});
    root->addSubview(recommendScrollView_);

    const double barHeight = 40;
    // The table starts 92 below the list title (20 for the title, 4 gap, 60 for the list, 8 spare)
    // and fills down to the 40-point comment bar.
    const double tableTop = listTop + 92;
    tableView_ = View::make<TableView>(Rect{0, tableTop, width, screen.height - tableTop - barHeight});
    root->addSubview(tableView_);
    commentView_ = View::make<View>(Rect{0, screen.height - barHeight, width, barHeight});
    commentTextField_ = View::make<TextField>(Rect{10, 7, width - 20, 30});
    commentView_->addSubview(commentTextField_);
    root->addSubview(commentView_);

    // The overlay's rows start below animatedView's height; the overlay
    // button's icon turns at each toggle.
    animatedView_ = View::make<View>(Rect{0, 0, width, 36});
    // The overlay views take no touches, so taps reach the player area and the buttons under them.
    animatedView_->userInteractionEnabled = false;
    root->addSubview(animatedView_);
    commentAnimateView_ = View::make<View>(Rect{width - 46, playHeight - 80, 36, 36});
    commentAnimateView_->userInteractionEnabled = false;
    root->addSubview(commentAnimateView_);
    commentClickBtn_ = View::make<Button>(Rect{width - 50, playHeight - 40, 40, 30});
    commentClickBtn_->setImage(Image::named(kOverlayImage));
    wire(commentClickBtn_, &VideoDetailViewController::showCommentIsland);
    root->addSubview(commentClickBtn_);

    // The cover matches the player area, with the spinner near its centre.
    loadingView_ = View::make<View>(Rect{0, 0, width, playHeight});
    loadingView_->backgroundColor = Color::black();
    loadingIndicateView_ = View::make<ActivityIndicator>(ActivityIndicator::WhiteLarge);
    loadingIndicateView_->setFrame({width / 2 - 18, playHeight / 2 - 18, 37, 37});
    loadingView_->addSubview(loadingIndicateView_);
    root->addSubview(loadingView_);

    playButton_ = View::make<Button>(Rect{width / 2 - 30, playHeight / 2 - 30, 60, 60});
    playButton_->setImage(Image::named("btn_play"));
    wire(playButton_, &VideoDetailViewController::playVideo);
    root->addSubview(playButton_);

    dismissBtn_ = View::make<Button>(Rect{10, 24, 32, 32});
    dismissBtn_->setImage(Image::named("btn_R"));
    dismissBtn_->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->dismiss();
        },
        ControlEvent::TouchUpInside, weak);
    root->addSubview(dismissBtn_);
    shareButton_ = View::make<Button>(Rect{width - 42, 24, 32, 32});
    shareButton_->setImage(Image::named("btn_share"));
    wire(shareButton_, &VideoDetailViewController::share);
    root->addSubview(shareButton_);
}

void VideoDetailViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    auto me = self();
    // The mode the opener set is the screen's type.
    setType(VideoPageParams::type);
    auto nav = navigationController();
    if (nav) nav->setNavigationBarHidden(true);

    // A page whose video has an HLS download record serves it from here.
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(video_id);
    // A server runs only for a record of HLS type with a non-empty id. Port 0 is passed, and
    // playback reads the real port back through listeningPort.
    if (record->type() == DownloadTypeHLS && !record->video_id().empty()) {
        httpServer_ = std::make_shared<platform::HttpServer>();
        httpServer_->setType(kServerType);
        httpServer_->setDocumentRoot(VideoCacheLayout::root());
        httpServer_->setPort(0);
        startHttpServer();
    }

    createWebView();

    const auto screen = platform::Environment::current().screenSize;
    bgView_ = View::make<View>(Rect{0, 0, screen.width, screen.height});
    bgView_->userInteractionEnabled = false;
    view()->addSubview(bgView_);
    // Set before any list switch, so the first changeRecommendViewTo starts the spinner and
    // preview and a match's list plays its first item once.
    isFirstIn_ = true;

    recommendScrollView_->bounces = false;
    setButtons();
    setRecommendView();
    tableviewSettings();
    setExtraCellLineHidden(tableView_);

    recommendButtons_.clear();

    // An online page (playType 0) of video type reports a view, then either switches to list kind
    // 0 when match_status is -1 or reads the address and fetches the related list. A match page
    // opens the history list for status 1 and the live list for 2; any other status fetches
    // nothing. An offline page only fetches the related list.
    if (playType == 0) {
        if (VideoPageParams::type == ScreenTypeVideoPage) {
            APIClient::sharedClient().POST(
                kViewReportPath, {{"video_id", platform::Value(video_id)}, {"type", platform::Value("view")}},
                [](const platform::RequestOperation&, const nlohmann::json&) {},
                [](const platform::RequestOperation&, const platform::Error&) {});
            recommendTitle_->setText(kRelatedListTitle);
            if (match_status == -1) {
                changeRecommendViewTo(0, nullptr);
            } else {
                parameterURL(video_url);
                getRelationVideoUrl();
            }
        } else if (VideoPageParams::type == ScreenTypeMatchPage) {
            if (match_status == 1) {
                changeRecommendViewTo(1, buttons_[0]);
            } else if (match_status == 2) {
                changeRecommendViewTo(2, buttons_[1]);
            }
        }
        // With autoplay on, the button stays hidden; the finished page load plays by itself.
        playButton_->hidden = Tools::shouldAutoPlay();
    } else {
        recommendTitle_->setText(kRelatedListTitle);
        getRelationVideoUrl();
    }

    playRectView_->userInteractionEnabled = false;
    isFirstPlay_ = true;
    if (nav) nav->setNavigationBarHidden(true);

    subscribe();

    // The overlay starts on; the engine's periodic action animates comments only while this button
    // stays selected.
    commentClickBtn_->setSelected(true);
    GameEngine::sharedEngine().registerAction<VideoDetailViewController>(
        me,
        [](VideoDetailViewController& page) {
            if (page.commentClickBtn_ && page.commentClickBtn_->selected()) page.animatedCommentIland();
        },
        kCommentActionPeriod, kCommentActionName);

    showLoadingCover();
}

// Each observer holds the page weakly and is tied to the page as owner; the returned ids are kept
// for the destructor. The player handlers check that the notification comes from their own player.
void VideoDetailViewController::subscribe() {
    std::weak_ptr<VideoDetailViewController> weak = self();
    std::weak_ptr<const void> owner = std::static_pointer_cast<const void>(
        std::static_pointer_cast<const platform::ui::ViewController>(shared_from_this()));
    auto& center = platform::NotificationCenter::defaultCenter();
    auto on = [&](const char* name, void (VideoDetailViewController::*handler)(const platform::Notification&)) {
        observers_.push_back(center.addObserver(
            name,
            [weak, handler](const platform::Notification& n) {
                if (auto me = weak.lock()) ((*me).*handler)(n);
            },
            owner));
    };
    on(platform::media::kLoadStateDidChangeNotification, &VideoDetailViewController::playerLoadState);
    on(platform::ui::Keyboard::WillShow, &VideoDetailViewController::showKeyboard);
    on(platform::ui::Keyboard::WillHide, &VideoDetailViewController::hideKeyboard);
    on(platform::media::kPlaybackStateDidChangeNotification, &VideoDetailViewController::playbackStateDidChange);
    on(platform::media::kWillEnterFullscreenNotification, &VideoDetailViewController::enterEventFullscreenHandler);
    on(platform::media::kWillExitFullscreenNotification, &VideoDetailViewController::exitFullscreenHandler);
}

// The cover goes to the front first, then back and share, then bgView_ over everything; bgView_
// takes no touches, so the buttons under it still work.
void VideoDetailViewController::showLoadingCover() {
    loadingView_->hidden = false;
    view()->bringSubviewToFront(loadingView_);
    // Back and share stay over the cover: a video that loads slowly, or
    // never, must not leave the page without a way out.
    view()->bringSubviewToFront(dismissBtn_);
    view()->bringSubviewToFront(shareButton_);
    if (bgView_) view()->bringSubviewToFront(bgView_);
    loadingIndicateView_->startAnimating();
}

// Dresses the first two mode buttons by screen type and the fourth as the comment button. Any
// other type returns early, so the scene's look stays, including the unflipped back button and the
// list flags.
void VideoDetailViewController::setButtons() {
    struct Look {
        const char* title;
        const char* image;
    };
    const Look* looks = nullptr;
    static const Look videoPage[] = {{kDownloadTitle, kDownloadImage}, {kWatchLaterTitle, kWatchLaterImage}};
    static const Look matchPage[] = {{kHistoryTitle, kHistoryImage}, {kLiveTitle, kLiveImage}};
    if (VideoPageParams::type == ScreenTypeVideoPage) {
        looks = videoPage;
    } else if (VideoPageParams::type == ScreenTypeMatchPage) {
        looks = matchPage;
    } else {
        return;  // the scene's own look
    }
    auto dress = [&](int index, const Look& look) {
        buttons_[index]->setImage(Image::named(look.image), ControlState::Normal);
        buttons_[index]->setImage(Image::named(pressedImageName(look.image)), ControlState::Selected);
        buttonTitles_[index]->setText(look.title);
        clipToCircle(buttons_[index]);
    };
    dress(0, looks[0]);
    dress(1, looks[1]);
    // The match page's third button (the TV action) has a picture; the video
    // page's does nothing and shows nothing.
    if (VideoPageParams::type == ScreenTypeMatchPage) buttons_[2]->setImage(Image::named(kTVImage));
    dress(3, Look{kCommentTitle, kCommentImage});
    clipToCircle(animatedView_);
    clipToCircle(commentAnimateView_);
    // A -1 horizontal scale mirrors the back button's image.
    dismissBtn_->setTransform(Transform::scale(-1, 1));
    recommendScrollView_->bounces = false;
    recommendScrollView_->showsHorizontalScrollIndicator = false;
    recommendScrollView_->showsVerticalScrollIndicator = false;
}

// On a match page the history list opens and the live button is deselected; the pressed one is
// selected by changeRecommendViewTo.
void VideoDetailViewController::clickButton1(Button&) {
    if (VideoPageParams::type == ScreenTypeVideoPage) {
        downloadVideo();
    } else if (VideoPageParams::type == ScreenTypeMatchPage) {
        changeRecommendViewTo(1, buttons_[0]);
        buttons_[1]->setSelected(false);
    }
}

void VideoDetailViewController::clickButton2(Button&) {
    if (VideoPageParams::type == ScreenTypeVideoPage) {
        collectVideoWithAnimatedForButton(*buttons_[1]);
    } else if (VideoPageParams::type == ScreenTypeMatchPage) {
        changeRecommendViewTo(2, buttons_[1]);
        buttons_[0]->setSelected(false);
    }
}

// Only a match page acts on the third button.
void VideoDetailViewController::clickButton3(Button&) {
    if (VideoPageParams::type == ScreenTypeMatchPage) pushVideoToTVWithAnimatedForButton(*buttons_[2]);
}

void VideoDetailViewController::clickButton4(Button&) { comment(); }

void VideoDetailViewController::touchesBegan() {
    if (commentTextField_) commentTextField_->endEditing(true);
}

// Drops the old preview and inserts a fresh one, the size of the player area, just below the back
// button; before the view loads it does nothing.
void VideoDetailViewController::replacePreview() {
    if (!isViewLoaded()) return;
    if (preview_) preview_->removeFromSuperview();
    const double width = platform::Environment::current().screenSize.width;
    preview_ = View::make<ImageView>(Rect{0, 0, width, width / 120 * 70});
    preview_->image = Image::named(kPreviewImage);
    view()->insertSubviewBelow(preview_, dismissBtn_);
}

// The appearance handlers stand aside while the platform's full screen
// covers the page: it disappears and reappears without being left.
void VideoDetailViewController::viewWillAppear(bool animated) {
    UniversalViewController::viewWillAppear(animated);
    if (isToFullScreenPlay_) return;
    isVideoPlayPage_ = true;
    // Cleared before playing, so only this appearance plays playUrl directly.
    if (fromRemoteNotification) {
        fromRemoteNotification = false;
        mediaPlayWithUrl(playUrl);
    }
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void VideoDetailViewController::viewDidAppear(bool animated) {
    UniversalViewController::viewDidAppear(animated);
    if (isToFullScreenPlay_) {
        // Back from the platform's full screen: the page reacts again.
        if (fullScreenExitSeen_) isToFullScreenPlay_ = fullScreenExitSeen_ = false;
        return;
    }
    resumeCommentOverlay();
    // An offline page plays its download while its own entry is selected;
    // with another item selected the playback stays as it is.
    if (playType == 1 && playIndex_ == 0) mediaPlayWithUrl(std::nullopt);
}

// Pauses the player and sets isFirstPlay_, so the saved position is restored at the next Playing
// state.
void VideoDetailViewController::viewWillDisappear(bool animated) {
    UniversalViewController::viewWillDisappear(animated);
    if (isToFullScreenPlay_) return;
    isVideoPlayPage_ = false;
    isFirstPlay_ = true;
    if (videoPlayer_) videoPlayer_->pause();
}

// Dismisses the page when it is no longer on its navigation stack or its own presented stack is
// gone; a page opened from a remote notification is not dismissed here.
void VideoDetailViewController::viewDidDisappear(bool animated) {
    UniversalViewController::viewDidDisappear(animated);
    if (isToFullScreenPlay_) return;
    isVideoPlayPage_ = false;
    auto nav = navigationController();
    bool onStack = false;
    if (nav) {
        const auto& pages = nav->viewControllers();
        onStack = std::find(pages.begin(), pages.end(), shared_from_this()) != pages.end();
    }
    // Left: popped, or its own presented stack went (nothing covers it).
    auto own = ownPresentedStack();
    // The own stack counts as gone when it presents nothing and is no longer visible.
    const bool stackDismissed = own && !own->presentedViewController() && !own->isVisible();
    if ((!onStack || stackDismissed) && !fromRemoteNotification) dismiss();
}

// Returns the navigation controller only when it was presented and holds this page as its single
// page; otherwise null.
std::shared_ptr<platform::ui::NavigationController> VideoDetailViewController::ownPresentedStack() {
    auto nav = navigationController();
    if (!nav || !nav->presentingViewController()) return nullptr;
    const auto& pages = nav->viewControllers();
    return pages.size() == 1 && pages.front() == shared_from_this() ? nav : nullptr;
}

void VideoDetailViewController::dismiss() {
    // Holds the page for the whole call, since popping may drop the last other owner.
    auto keep = shared_from_this();
    auto nav = navigationController();
    const bool onTop = nav && nav->topViewController() == keep;
    if (onTop) nav->setNavigationBarHidden(false);
    isFirstPlay_ = true;
    isVideoPlayPage_ = false;
    // Saved before releasePlayer, as keepPlayPosition reads the player it releases.
    keepPlayPosition();
    if (webview_) webview_->stopLoading();
    releasePlayer(true);
    webview_.reset();
    // Turns off the periodic comment action by its name.
    GameEngine::sharedEngine().setValid(false, kCommentActionName);
    // Only a page still on top is popped: one already popped has nothing to
    // pop. The root of a stack presented for it (a routed page over a screen
    // with no stack) takes the stack away instead, as the platform pops no root.
    if (!onTop) return;
    auto own = ownPresentedStack();
    // A presented stack that is no longer visible is left alone; with no own stack the navigation
    // controller pops.
    if (own && own->isVisible()) own->dismissViewController(true);
    else if (!own) nav->popViewController(true);
}

// A memory warning passes false, leaving the player's view where it is; dismiss removes it.
void VideoDetailViewController::releasePlayer(bool removeView) {
    // A restart still waiting would make a new player for a page that gave its own up.
    cancelLoadRestart();
    if (!videoPlayer_) return;
    // The turned view and the hidden status bar would outlive the player.
    if (videoPlayer_->isVideoFullscreen()) videoPlayer_->existFullScreen();
    videoPlayer_->stop();
    if (removeView) videoPlayer_->view()->removeFromSuperview();
    videoPlayer_.reset();
}

// The page keeps its view (the phone unloads none any more); what it
// gives back is its player, web view and server, the last for good.
void VideoDetailViewController::didReceiveMemoryWarning() {
    // After this, parameterURL reads no address and no local server is left for HLS downloads.
    releasePlayer(false);
    if (webview_) webview_->stopLoading();
    if (httpServer_) httpServer_->stop();
    webview_.reset();
    httpServer_.reset();
}

// Removes every observer id before anything else, so no notification reaches a page being
// destroyed, then stops the player, the page load and the server.
VideoDetailViewController::~VideoDetailViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto id : observers_) center.removeObserver(id);
    if (videoPlayer_) {
        videoPlayer_->stop();
        videoPlayer_->view()->removeFromSuperview();
    }
    if (webview_) webview_->stopLoading();
    if (httpServer_) httpServer_->stop();
    webview_.reset();
    videoPlayer_.reset();
    httpServer_.reset();
}
