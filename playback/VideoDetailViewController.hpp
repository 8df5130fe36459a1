#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/models/CommentModel.hpp"
#include "core/util/UniversalViewController.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/net/HttpServer.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/web/WebView.hpp"
#include "playback/ZVMPMoviePlayerController.hpp"

namespace platform::ui {
class Storyboard;
}
class CommentTableSource;
class MatchVideoModel;

// The one page that plays a video (type 8) or shows a match (type 9). The
// video's web page is loaded off screen, the stream address read from its
// first video (or source) element and played in the page's own player; a
// finished download (playType 1) plays from its file, or an HLS download
// through the page's embedded static server on the loopback host. The page
// remembers per video where playback stopped and reports the duration.
//
// Main thread only. The page owns its player, hidden web view and server;
// leaving it releases player and web view, a memory warning releases all
// three for good (no address is read afterwards), destruction stops them.
// The ticker's overlay action holds the page weakly, so a page that was
// left is destroyed with its server.
//
// The actions (share, watch later, download, TV), the comments with their
// overlay, and the lists with their item selection live in their own files
// beside this one (VideoDetailActions.cpp, VideoDetailComments.cpp,
// VideoDetailLists.cpp); playback in VideoDetailPlayback.cpp.
class VideoDetailViewController : public UniversalViewController,
                                  public VideoDetailPage,
                                  public platform::WebViewDelegate {
public:
    // Mode buttons: titles and images, as the system names them.
    static constexpr const char* kDownloadTitle = "下到手机看";
    static constexpr const char* kDownloadImage = "btn_xiaTVd";
    static constexpr const char* kWatchLaterTitle = "稍后看";
    static constexpr const char* kWatchLaterImage = "btn_fenxiangTVd";
    static constexpr const char* kHistoryTitle = "历史交战";
    static constexpr const char* kHistoryImage = "btn_history";
    static constexpr const char* kLiveTitle = "直播信号";
    static constexpr const char* kLiveImage = "btn_live";
    static constexpr const char* kCommentTitle = "吐个槽";
    static constexpr const char* kCommentImage = "btn_comment";
    // List titles.
    static constexpr const char* kRelatedListTitle = "相关视频";
    static constexpr const char* kHistoryListTitle = "历史交战视频";
    static constexpr const char* kLiveListTitle = "直播信号";
    static constexpr const char* kPreviewImage = "btn_scteenbackground";
    static constexpr const char* kLiveOnlyToast = "点击直播信号，进入直播页面";
    static constexpr const char* kInterruptedLog = "中断";
    // A download waiting for the address of a page that could not be read.
    static constexpr const char* kDownloadFailedToast = "添加下载任务失败";
    static constexpr double kDownloadFailedToastDelay = 1.5;
    // The ticker's overlay action: every 120 ticks (2 s).
    static constexpr const char* kCommentActionName = "CommentIlandMove";
    static constexpr int kCommentActionPeriod = 120;
    // Scripts that read the stream address from the loaded page.
    static constexpr const char* kVideoScript = "document.getElementsByTagName('video')[0].src;";
    static constexpr const char* kSourceScript = "document.getElementsByTagName('source')[0].src;";
    // Server requests.
    static constexpr const char* kViewReportPath = "index.php?c=zvnoFour&a=addVideoView";
    static constexpr const char* kDurationReportPath = "index.php?c=zvnoFour&a=updateVideo";
    static constexpr const char* kServerType = "_http._tcp.";
    // Restarts after a load failure before the play button is offered instead.
    static constexpr int kMaxLoadRestarts = 3;
    // The wait before the first of them, doubled for each further one (1, 2,
    // 4 s): a media host that is down for a few seconds is met again once
    // it is back, rather than refused three times in a moment.
    static constexpr double kFirstLoadRestartDelay = 1.0;
    // How much further than any earlier failure (in seconds of the video) an
    // attempt must fail for its restart to count as progress.
    static constexpr double kLoadRestartProgress = 1.0;

    static void registerScene(platform::ui::Storyboard& storyboard);

    // The mode is the opener's `type` (8 or 9); the screen's type follows it at load.
    using VideoPageParams::type;

    // Page state (what the opener sets is VideoPageParams).
    std::string playUrl;             // the stream address read from the web page
    std::int32_t recommendType = 0;  // 0 related or highlights, 1 head-to-head, 2 live signals

    std::int64_t playIndex() const { return playIndex_; }
    bool isFirstIn() const { return isFirstIn_; }
    bool isLive() const { return isLive_; }
    bool isVideoPlayPage() const { return isVideoPlayPage_; }
    bool isFirstPlay() const { return isFirstPlay_; }
    bool hasPlayTask() const { return hasPlayTask_; }
    bool hasDownLoadTask() const { return hasDownLoadTask_; }
    bool isDownLoading() const { return isDownLoading_; }
    bool isToFullScreenPlay() const { return isToFullScreenPlay_; }

    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::ui::View>& playRectView() const { return playRectView_; }
    const std::shared_ptr<platform::ui::View>& loadingView() const { return loadingView_; }
    const std::shared_ptr<platform::ui::ActivityIndicator>& loadingIndicateView() const { return loadingIndicateView_; }
    const std::shared_ptr<platform::ui::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::ui::Button>& dismissBtn() const { return dismissBtn_; }
    const std::shared_ptr<platform::ui::Button>& shareButton() const { return shareButton_; }
    // btn1 to btn4 and their labels, by number 1 to 4.
    const std::shared_ptr<platform::ui::Button>& modeButton(int number) const { return buttons_.at(number - 1); }
    const std::shared_ptr<platform::ui::Label>& modeTitle(int number) const { return buttonTitles_.at(number - 1); }
    const std::shared_ptr<platform::ui::Label>& recommendTitle() const { return recommendTitle_; }
    const std::shared_ptr<platform::ui::ScrollView>& recommendScrollView() const { return recommendScrollView_; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::Button>& commentClickBtn() const { return commentClickBtn_; }
    const std::shared_ptr<platform::ui::View>& animatedView() const { return animatedView_; }
    const std::shared_ptr<platform::ui::View>& commentAnimateView() const { return commentAnimateView_; }
    const std::shared_ptr<platform::ui::View>& commentView() const { return commentView_; }
    const std::shared_ptr<platform::ui::TextField>& commentTextField() const { return commentTextField_; }
    // The toast overlay and the placeholder over the player area.
    const std::shared_ptr<platform::ui::View>& bgView() const { return bgView_; }
    const std::shared_ptr<platform::ui::ImageView>& preview() const { return preview_; }
    // What the page owns.
    const std::shared_ptr<ZVMPMoviePlayerController>& videoPlayer() const { return videoPlayer_; }
    const std::shared_ptr<platform::WebView>& webview() const { return webview_; }
    const std::shared_ptr<platform::HttpServer>& httpServer() const { return httpServer_; }

    // Actions.
    void clickButton1(platform::ui::Button& sender);
    void clickButton2(platform::ui::Button& sender);
    void clickButton3(platform::ui::Button& sender);
    void clickButton4(platform::ui::Button& sender);
    // Leaves the page (the back button; also when it was popped, or its own
    // presented stack was dismissed).
    void dismiss();
    void playVideo(platform::ui::Button& sender);
    void share(platform::ui::Button& sender);
    // Ends editing of the comment field.
    void touchesBegan() override;

    // Life cycle.
    ~VideoDetailViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Playback.
    void createWebView();
    void parameterURL(const std::string& address);
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    // Starts playback of an address, or (none) of the page's download.
    void mediaPlayWithUrl(const std::optional<std::string>& address);
    void playerLoadState(const platform::Notification& notification);
    void playbackStateDidChange(const platform::Notification& notification);
    void enterEventFullscreenHandler(const platform::Notification& notification);
    void exitFullscreenHandler(const platform::Notification& notification);
    void startHttpServer();
    // Saves where the video shown stands, or forgets it when it was played to its end.
    void keepPlayPosition();

    // Actions of the page (VideoDetailActions.cpp).
    void downloadVideo();
    void downloadVideoFromUrl(const std::string& address);
    void collectVideoWithAnimatedForButton(platform::ui::Button& button);
    void pushVideoToTVWithAnimatedForButton(platform::ui::Button& button);
    // Forgets a download that waits for the stream address, so that the
    // address of an item selected afterwards is not downloaded unasked.
    void cancelPendingDownload();
    // What sharing wrote to the console, in order (also on stderr).
    const std::vector<std::string>& shareConsoleMessages() const { return shareLog_; }

    // Comments and their overlay (VideoDetailComments.cpp).
    static constexpr const char* kEmptyCommentsText = "沙发空缺中，赶快吐个槽！";
    static constexpr const char* kEmptyCommentsIdentifier = "cell";
    static constexpr double kEmptyCommentsRowHeight = 56;
    static constexpr const char* kCommentEmptyToast = "输入内容不得为空";
    static constexpr const char* kCommentTooLongToast = "内容长度不得大20";
    static constexpr const char* kCommentSendFailedToast = "发送失败";
    static constexpr const char* kAddCommentPath = "index.php?c=zvnoFour&a=addVideoComment";
    static constexpr std::size_t kCommentMaxLength = 20;  // UTF-16 units
    // Comments kept of a reply: far more than anyone scrolls through on one page.
    static constexpr std::size_t kMaxComments = 1000;
    static constexpr double kCommentBarHidden = -40;       // the bar's bottom below the page's edge
    // The comments of the latest successful fetch, in the server's order.
    std::vector<std::shared_ptr<CommentModel>> responseData;
    const std::shared_ptr<platform::ui::RefreshControl>& refreshControl() const { return refreshControl_; }
    // The islands on the overlay, newest first.
    const std::vector<std::shared_ptr<platform::ui::View>>& commentIslands() const { return commentArray_; }
    // The next comment to float; -3 to -1 count the pause before it starts over.
    std::int64_t latestCommentIndex() const { return latestCommentIndex_; }
    bool isInputing() const { return isInputing_; }
    // Where the comment bar's bottom lies above the page's bottom edge.
    const platform::ui::LayoutConstraint& commentViewLayout() const { return commentViewLayout_; }
    void comment();
    void tableviewSettings();
    void addRefresh();
    void refreshController();
    void reloadTableViewDataSource();
    void showOrHideCommentView();
    void showKeyboard(const platform::Notification& notification);
    void hideKeyboard(const platform::Notification& notification);
    bool textFieldShouldReturn(platform::ui::TextField& field);
    void sendComment();
    void showCommentIsland(platform::ui::Button& sender);
    void showComment();
    void hideComment();
    void animatedCommentIland();
    void addCommentIland();
    // The comment table's rows (the page is the table's source).
    long numberOfCommentRows() const;
    std::shared_ptr<platform::ui::TableViewCell> commentCellForRow(platform::ui::IndexPath indexPath);
    double commentRowHeight(platform::ui::IndexPath indexPath) const;
    // A page shown again after one opened over it was left: that page
    // switched the shared overlay action off, so it goes on again here
    // when this page's overlay button shows on.
    void resumeCommentOverlay();
    // Forgets the comments and overlay of the video shown before another is selected.
    void clearCommentOverlay();

    // Lists and item selection (VideoDetailLists.cpp).
    static constexpr const char* kNoSignalToast = "信号未更新，请比赛时再次进入本页面，么么哒~";
    static constexpr const char* kUntitledSignalFormat = "直播信号%d";
    static constexpr const char* kItemColor = "f5f2ed";
    static constexpr const char* kSelectedItemColor = "fcfcfc";
    static constexpr int kItemTagBase = 300;
    // Items of the list under the player, the page's own video included: a
    // button each, laid out side by side; no related, history or live list is longer.
    static constexpr std::size_t kMaxListItems = 200;
    void setRecommendView();
    void changeRecommendViewTo(std::int32_t kind, const std::shared_ptr<platform::ui::Button>& selectOn);
    void getRelationVideoUrl();
    void getMatchVideoRecommendUrl();
    void getHistoryVideoRecommendUrl();
    void getLiveSignalUrl();
    void showRecommendVideo();
    void changeVideo(platform::ui::Button& item);
    // The items of the list shown and their buttons (item i has the tag 300 + i).
    const std::vector<std::shared_ptr<MatchVideoModel>>& recommendArray() const { return recommendArray_; }
    const std::vector<std::shared_ptr<platform::ui::Button>>& recommendButtons() const { return recommendButtons_; }

protected:
    void setButtons();
    // A fresh placeholder over the player area, just below the back button.
    void replacePreview();
    // Shows the loading cover with its spinner over the player area, under
    // back, share and the toast overlay.
    void showLoadingCover();

private:
    std::shared_ptr<VideoDetailViewController> self();
    // The stack presented with this page as its only screen, if it is in one.
    std::shared_ptr<platform::ui::NavigationController> ownPresentedStack();
    void subscribe();
    void resetLoadRestarts();
    void cancelLoadRestart();
    void restartAfterLoadFailure(double failedAt);
    std::string offlineAddress();
    // Leaves the player's own full screen first, so nothing of it stays in front.
    void releasePlayer(bool removeView);
    void pageLoadFailed();

    // Page state.
    std::int64_t playIndex_ = 0;
    bool isFirstIn_ = false;
    bool isLive_ = false;
    bool isVideoPlayPage_ = false;
    bool isFirstPlay_ = false;
    bool hasPlayTask_ = false;
    bool hasDownLoadTask_ = false;
    bool isDownLoading_ = false;
    bool isToFullScreenPlay_ = false;
    bool fullScreenExitSeen_ = false;  // the platform's full screen is closing
    int loadRestarts_ = 0;
    std::optional<double> loadFailedAt_;  // furthest position a failed attempt reached
    std::shared_ptr<platform::Timer> loadRestartTimer_;  // the restart waiting for its moment
    std::string pageAddress_;      // the web page last asked for
    bool pageLoadFailed_ = false;  // it gave no stream address
    std::uint64_t pageLoads_ = 0;  // counts the pages asked for

    // Views.
    std::shared_ptr<platform::ui::View> playRectView_;
    std::shared_ptr<platform::ui::View> loadingView_;
    std::shared_ptr<platform::ui::ActivityIndicator> loadingIndicateView_;
    std::shared_ptr<platform::ui::Button> playButton_;
    std::shared_ptr<platform::ui::Button> dismissBtn_;
    std::shared_ptr<platform::ui::Button> shareButton_;
    std::vector<std::shared_ptr<platform::ui::Button>> buttons_;
    std::vector<std::shared_ptr<platform::ui::Label>> buttonTitles_;
    std::shared_ptr<platform::ui::Label> recommendTitle_;
    std::shared_ptr<platform::ui::ScrollView> recommendScrollView_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::Button> commentClickBtn_;
    std::shared_ptr<platform::ui::View> animatedView_;
    std::shared_ptr<platform::ui::View> commentAnimateView_;
    std::shared_ptr<platform::ui::View> commentView_;
    std::shared_ptr<platform::ui::TextField> commentTextField_;
    std::shared_ptr<platform::ui::View> bgView_;
    std::shared_ptr<platform::ui::ImageView> preview_;

    // Owned.
    std::shared_ptr<ZVMPMoviePlayerController> videoPlayer_;
    std::shared_ptr<platform::WebView> webview_;
    std::shared_ptr<platform::HttpServer> httpServer_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;

protected:
    // The lists' items and buttons (VideoDetailLists.cpp).
    std::vector<std::shared_ptr<platform::ui::Button>> recommendButtons_;

private:
    // State of the actions (VideoDetailActions.cpp).
    std::vector<std::string> shareLog_;
    void logShare(const std::string& message);

    // State of the comments and their overlay (VideoDetailComments.cpp).
    void layoutCommentBar();
    // The fetch and send parameter: the match's comments on a live-signal list, else the video's.
    platform::Dictionary commentTarget() const;
    std::shared_ptr<CommentTableSource> commentSource_;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl_;
    std::vector<std::shared_ptr<platform::ui::View>> commentArray_;
    std::int64_t latestCommentIndex_ = 0;
    bool isInputing_ = false;
    platform::ui::LayoutConstraint commentViewLayout_{kCommentBarHidden};

    // State of the lists and item selection (VideoDetailLists.cpp).
    enum class RecommendFetch { Related, Highlights, History, LiveSignals };
    void fetchRecommendList(RecommendFetch fetch, platform::Dictionary params);
    void recommendListArrived(RecommendFetch fetch, std::vector<std::shared_ptr<MatchVideoModel>> list);
    std::vector<std::shared_ptr<MatchVideoModel>> recommendArray_;

};
