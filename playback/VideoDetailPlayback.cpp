// The video page's playback: the stream address from the hidden web page,
// the player and its notifications, the play position, the page's own
// static server for HLS downloads, and the platform's full screen.
#include <cstdio>

#include "core/net/APIClient.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/web/PageFetch.hpp"
#include "platform/web/Url.hpp"
#include "playback/LocalPlaylistURL.hpp"
#include "playback/VideoDetailViewController.hpp"

using platform::media::MovieControlStyleEmbedded;
using platform::media::MoviePlaybackStateInterrupted;
using platform::media::MoviePlaybackStatePaused;
using platform::media::MoviePlaybackStatePlaying;
using platform::media::MovieSourceTypeFile;
using platform::media::MovieSourceTypeStreaming;
using platform::media::MovieSourceTypeUnknown;

namespace {

// A file address for a path: "file://" and the path, percent-encoded
// where an address cannot hold the character.
std::string fileAddress(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

void VideoDetailViewController::createWebView() {
    webview_ = platform::WebView::create();
    webview_->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self()));
}

void VideoDetailViewController::parameterURL(const std::string& address) {
    if (isViewLoaded()) showLoadingCover();
    if (!webview_) return;  // gone after a memory warning: no address is read any more
    webview_->stopLoading();
    pageAddress_ = address;
    pageLoadFailed_ = false;
    const std::uint64_t load = ++pageLoads_;
    if (!platform::url::fromString(address)) {
        // Reported later, as the web view reports its failures, once the
        // caller (the opening among them) has set the page up.
        std::weak_ptr<VideoDetailViewController> weak = self();
        platform::RunLoop::main().post([weak, load] {
            auto me = weak.lock();
            if (me && me->pageLoads_ == load) me->pageLoadFailed();
        });
        return;
    }
    webview_->loadRequest(platform::URLRequest{address});
}

void VideoDetailViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // A load replaced by the next one, or stopped, is no failure.
    if (error.code == platform::kURLErrorCancelled) return;
    pageLoadFailed();
}

// Nothing will play by itself: the spinner stops and the play button
// offers to load the page again; a download waiting for the address ends.
void VideoDetailViewController::pageLoadFailed() {
    pageLoadFailed_ = true;
    if (!isViewLoaded()) return;
    loadingIndicateView_->stopAnimating();
    playButton_->hidden = false;
    view()->bringSubviewToFront(playButton_);
    if (hasDownLoadTask_) {
        hasDownLoadTask_ = false;
        Tools::showHUDView(bgView(), kDownloadFailedToast, kDownloadFailedToastDelay);
    }
}

void VideoDetailViewController::webViewDidFinishLoad(platform::WebView& webView) {
    playUrl = webView.stringByEvaluatingJavaScriptFromString(kVideoScript);
    if (playUrl.empty()) playUrl = webView.stringByEvaluatingJavaScriptFromString(kSourceScript);
    // Only a web address is played (or downloaded); anything else reads as none.
    if (!platform::strings::isWebAddress(playUrl)) playUrl.clear();

    if (Tools::shouldAutoPlay() || hasPlayTask_) {
        if (!playUrl.empty()) {
            resetLoadRestarts();
            mediaPlayWithUrl(playUrl);
        }
    } else {
        // Loading the page brought the cover to the front: the button goes over it.
        playButton_->hidden = false;
        view()->bringSubviewToFront(playButton_);
    }
    if (hasDownLoadTask_ && !playUrl.empty()) downloadVideoFromUrl(playUrl);
    // A page without a stream address (an error page among them) plays nothing.
    if (playUrl.empty()) pageLoadFailed();
}

void VideoDetailViewController::playVideo(platform::ui::Button& sender) {
    if (recommendType == 2) {
        Tools::showHUDView(view(), kLiveOnlyToast, 1.0);
        return;
    }
    hasPlayTask_ = true;
    sender.hidden = true;
    resetLoadRestarts();
    if (playType == 1 && playIndex_ == 0) {
        mediaPlayWithUrl(std::nullopt);  // an offline page's own entry plays its download
    } else if (!playUrl.empty()) {
        mediaPlayWithUrl(playUrl);
    } else if (pageLoadFailed_) {
        parameterURL(pageAddress_);  // plays when the page loads this time
    }
}

std::string VideoDetailViewController::offlineAddress() {
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(video_id);
    // No record any more: there is no download to play.
    if (record->video_id().empty()) return "";
    if (record->type() != DownloadTypeHLS) return fileAddress(Tools::getPathOfVideoCacheWithVideoId(video_id));
    return LocalPlaylistURL(httpServer_ ? httpServer_->listeningPort() : 0, record->video_id());
}

void VideoDetailViewController::mediaPlayWithUrl(const std::optional<std::string>& address) {
    if (videoPlayer_) videoPlayer_->stop();
    hasPlayTask_ = true;
    playButton_->hidden = true;

    const std::string a = address.value_or("");
    const bool mp4 = platform::strings::contains(a, ".mp4");
    const bool m3u8 = platform::strings::contains(a, ".m3u8");

    if (!videoPlayer_) {
        videoPlayer_ = ZVMPMoviePlayerController::create();
        videoPlayer_->view()->setFrame(playRectView_->frame());
        videoPlayer_->setVideoHeight(playRectView_->frame().height);
        videoPlayer_->setBackdropView(playRectView_);
    }

    std::string content = a;
    std::string origin;
    if (playType == 1 && playIndex_ == 0) {
        content = offlineAddress();
        // Offline means offline: a stored playlist naming any other host is not followed.
        if (platform::strings::isWebAddress(content))
            origin = LocalPlaylistOrigin(httpServer_ ? httpServer_->listeningPort() : 0);
    }
    videoPlayer_->setContentURL(content);
    videoPlayer_->setAllowedOrigin(origin);

    auto root = view();
    auto playerView = videoPlayer_->view();
    if (preview_ && preview_->superview() == root) {
        root->insertSubviewBelow(playerView, preview_);
    } else {
        root->insertSubviewBelow(playerView, dismissBtn_);
    }
    for (auto& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{
             dismissBtn_, commentClickBtn_, animatedView_, commentAnimateView_, loadingView_}) {
        root->bringSubviewToFront(v);
    }
    replacePreview();
    showLoadingCover();

    videoPlayer_->prepareToPlay();
    videoPlayer_->setMovieSourceType(MovieSourceTypeUnknown);
    videoPlayer_->setControlStyle(MovieControlStyleEmbedded);
    if (mp4) {
        videoPlayer_->setMovieSourceType(MovieSourceTypeFile);
    } else if (m3u8 || recommendType == 2) {
        videoPlayer_->setMovieSourceType(MovieSourceTypeStreaming);
    }
}

void VideoDetailViewController::resetLoadRestarts() {
    loadRestarts_ = 0;
    loadFailedAt_.reset();
    cancelLoadRestart();
}

void VideoDetailViewController::cancelLoadRestart() {
    if (loadRestartTimer_) loadRestartTimer_->invalidate();
    loadRestartTimer_.reset();
}

void VideoDetailViewController::restartAfterLoadFailure(double failedAt) {
    // One failure, one restart: the failed player may report it again while it waits.
    if (loadRestartTimer_) return;
    // Reaching "playing" again is no progress by itself: a stream that stalls
    // at the same place would play its start and fail there for ever. Only an
    // attempt that got past every earlier failure earns a fresh set of restarts.
    if (!loadFailedAt_ || failedAt >= *loadFailedAt_ + kLoadRestartProgress) {
        loadRestarts_ = 0;
        loadFailedAt_ = failedAt;
    }
    if (++loadRestarts_ > kMaxLoadRestarts) {
        // Enough: the user may try again with the play button.
        if (videoPlayer_) videoPlayer_->stop();
        loadingIndicateView_->stopAnimating();
        playButton_->hidden = false;
        view()->bringSubviewToFront(playButton_);
        return;
    }
    // Trying again at once would meet a host that is briefly down while it
    // is still down; the waits grow so that the bounded tries span a few seconds.
    loadingIndicateView_->startAnimating();
    const double delay = kFirstLoadRestartDelay * double(1 << (loadRestarts_ - 1));
    std::weak_ptr<VideoDetailViewController> weak = self();
    loadRestartTimer_ = platform::RunLoop::main().after(delay, [weak] {
        auto me = weak.lock();
        if (!me) return;
        me->loadRestartTimer_.reset();
        if (!me->playUrl.empty()) me->mediaPlayWithUrl(me->playUrl);
    });
}

void VideoDetailViewController::playerLoadState(const platform::Notification& notification) {
    if (!videoPlayer_ || notification.sender != videoPlayer_.get()) return;
    if (videoPlayer_->loadState() != platform::media::MovieLoadStateUnknown || playUrl.empty()) return;
    // Where this attempt got to, read before the player is stopped or released.
    const double failedAt = videoPlayer_->currentPlaybackTime();
    if (videoPlayer_->isVideoFullscreen()) {
        videoPlayer_->existFullScreen();
        showLoadingCover();
        videoPlayer_->view()->removeFromSuperview();
        videoPlayer_->pause();
        videoPlayer_.reset();
        if (isVideoPlayPage_) {
            restartAfterLoadFailure(failedAt);
        } else {
            playButton_->hidden = false;
            view()->bringSubviewToFront(playButton_);
        }
        return;
    }
    if (isVideoPlayPage_) restartAfterLoadFailure(failedAt);
}

void VideoDetailViewController::playbackStateDidChange(const platform::Notification& notification) {
    if (!videoPlayer_ || notification.sender != videoPlayer_.get()) return;
    switch (videoPlayer_->playbackState()) {
        case MoviePlaybackStateInterrupted:
            std::fprintf(stderr, "%s\n", kInterruptedLog);
            videoPlayer_->view()->removeFromSuperview();
            break;
        case MoviePlaybackStatePaused:
            keepPlayPosition();
            break;
        case MoviePlaybackStatePlaying: {
            if (isFirstPlay_) {
                isFirstPlay_ = false;
                float saved = DatabaseManager::sharedDatabaseManager().getVideoPlayProgressWithVideoId(video_id);
                if (saved != 0) videoPlayer_->setCurrentPlaybackTime(saved);
            }
            APIClient::sharedClient().POST(
                kDurationReportPath,
                {{"video_id", platform::Value(video_id)},
                 {"field", platform::Value("duration")},
                 {"data", platform::Value(platform::strings::formatFixed(videoPlayer_->duration()))}},
                [](const platform::RequestOperation&, const nlohmann::json&) {},
                [](const platform::RequestOperation&, const platform::Error&) {});
            if (preview_) preview_->hidden = true;
            loadingIndicateView_->stopAnimating();
            loadingView_->hidden = true;
            if (!isVideoPlayPage_) videoPlayer_->pause();
            break;
        }
        default:
            break;
    }
}

void VideoDetailViewController::keepPlayPosition() {
    if (!videoPlayer_) return;
    const double duration = videoPlayer_->duration();
    if (duration == 0) return;
    const double position = videoPlayer_->currentPlaybackTime();
    auto& db = DatabaseManager::sharedDatabaseManager();
    if (position < duration) {
        db.recordVideoPlayProgressWithVideoId(video_id, static_cast<float>(position));
    } else {
        db.deleteVideoPlayProgressWithVideoId(video_id);
    }
}

void VideoDetailViewController::startHttpServer() {
    if (httpServer_) httpServer_->start();  // a failed start leaves the page without local playback
}

void VideoDetailViewController::enterEventFullscreenHandler(const platform::Notification& notification) {
    if (!videoPlayer_ || notification.sender != videoPlayer_.get()) return;
    isToFullScreenPlay_ = true;
    fullScreenExitSeen_ = false;
}

void VideoDetailViewController::exitFullscreenHandler(const platform::Notification& notification) {
    if (!videoPlayer_ || notification.sender != videoPlayer_.get()) return;
    if (isToFullScreenPlay_) fullScreenExitSeen_ = true;
    videoPlayer_->play();
}
