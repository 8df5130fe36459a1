/*
 * Exercises VideoDetailViewController through the VideoPageTest fixture. The fixture opens a page
 * on a navigation stack; the page reads its web page from a scripted origin, takes the video
 * address from it into playUrl, and starts or reuses one player through mediaPlayWithUrl. The
 * player's reports go back to the origin's /index.php, where reports() counts them by action.
 * Cases share process-wide state: the DatabaseManager and Application singletons, MoviePlayer's
 * static histories and counts, and the main RunLoop's manual clock. Tests therefore advance that
 * clock or settle before asserting, and pop back to the root before opening the next page.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>

#include "core/util/GameEngine.hpp"
#include "platform/media/MoviePlayerTesting.hpp"
#include "platform/media/MoviePlayerView.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "playback/LocalPlaylistURL.hpp"
#include "tests/playback/VideoPageFixture.hpp"

namespace playbacktest {
namespace {

using platform::media::MoviePlaybackStatePaused;
using platform::media::MoviePlaybackStatePlaying;

// The factory returns a base pointer. The cast checks that it built a VideoDetailViewController,
// and the next lines check that the first argument lands in video_id and the second in match_id.
TEST_F(VideoPageTest, ThePageFactoryReturnsTheVideoPage) {
    auto page = Tools::setVideoPlayControllerWithVideoId("7", "9", "http://127.0.0.1/p.png");
    auto real = std::dynamic_pointer_cast<VideoDetailViewController>(page);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->video_id, "7");
    EXPECT_EQ(real->match_id, "9");
    EXPECT_TRUE(real->hidesBottomBarWhenPushed);
}

// One row per way of opening a page. In the rows, type 8 opens a video page and 9 a match page,
// and playType 1 is the offline video. viewReport expects exactly one addVideoView report, and
// loadsPage expects the web view to be loading or to hold a request.
struct OpeningCase {
    const char* name;
    std::int32_t type;
    std::int32_t matchStatus;
    std::int32_t playType;
    bool viewReport;
    bool loadsPage;
    const char* listTitle;  // "" : none set
    // Expected list kind after opening. Matches the rows: 1 for an upcoming match, 2 for a live
    // one, 0 otherwise; isLive() must be true exactly for 2.
    std::int32_t recommendType;
    bool btn1Selected;
    bool btn2Selected;
    const char* btn1Title;
    const char* btn2Title;
};

// Whether the view lies in front of the page's loading cover.
bool overCover(const std::shared_ptr<VideoDetailViewController>& page, const std::shared_ptr<platform::ui::View>& v) {
    // Subviews run from back to front, so a later position in this list means drawn over an
    // earlier one.
    const auto& layers = page->view()->subviews();
    auto at = [&](const std::shared_ptr<platform::ui::View>& x) { return std::find(layers.begin(), layers.end(), x); };
    // A view missing from the list gives false. Otherwise the iterators compare by position, so
    // true means the view comes after the loading cover.
    return at(v) != layers.end() && at(v) > at(page->loadingView());
}

TEST_F(VideoPageTest, OpeningFollowsTheModeAndTheMatchStatus) {
    const OpeningCase cases[] = {
        {"video", 8, 0, 0, true, true, "相关视频", 0, false, false, "下到手机看", "稍后看"},
        {"finished match as video", 8, -1, 0, true, false, "相关视频", 0, false, false, "下到手机看", "稍后看"},
        {"upcoming match", 9, 1, 0, false, false, "历史交战视频", 1, true, false, "历史交战", "直播信号"},
        {"live match", 9, 2, 0, false, false, "直播信号", 2, false, true, "历史交战", "直播信号"},
        {"finished match page", 9, -1, 0, false, false, "", 0, false, false, "历史交战", "直播信号"},
        {"offline video", 8, 0, 1, false, false, "相关视频", 0, false, false, "下到手机看", "稍后看"},
    };
    // Each row opens a fresh page and pops it at the end, so the rows don't see each other's pages
    // or requests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row so that reports("addVideoView") and requestsTo count only this opening's
        // requests.
        origin.clearRequests();
        // The arguments follow the row: type, match status, video id "1", the page path on the
        // origin, and play type.
        auto page = open(c.type, c.matchStatus, "1", "/pages/1.html", c.playType);
        // The cover is up at opening; a quick clip may already play once the loop ran.
        EXPECT_FALSE(page->loadingView()->hidden);
        EXPECT_TRUE(page->loadingIndicateView()->isAnimating());
        EXPECT_TRUE(overCover(page, page->dismissBtn()) && overCover(page, page->shareButton()))
            << "back and share stay reachable while it loads";
        // Waits until every request the page sent has an answer, so the report counts below are
        // final.
        ASSERT_TRUE(requestsAnswered());
        // Only the online type 8 rows send a view report; the offline row (playType 1) and both
        // type 9 rows send none.
        EXPECT_EQ(reports("addVideoView"), c.viewReport ? 1u : 0u);
        if (c.viewReport) {
            // If several addVideoView requests were seen, the loop keeps the last one, since each
            // match overwrites r.
            testsupport::RecordedRequest r;
            for (auto& q : origin.requestsTo("/index.php"))
                if (q.param("a") == "addVideoView") r = q;
            EXPECT_EQ(r.param("video_id"), "1");
            EXPECT_EQ(r.param("type"), "view");
        }
        // Either test suffices because a quick answer may have finished loading already. Only the
        // plain video row reads its web page here; the finished match opened as a video does not.
        EXPECT_EQ(page->webview()->isLoading() || !page->webview()->request().empty(), c.loadsPage);
        EXPECT_EQ(page->recommendTitle()->text, c.listTitle);
        EXPECT_EQ(page->recommendType, c.recommendType);
        EXPECT_EQ(page->isLive(), c.recommendType == 2);
        EXPECT_EQ(page->modeButton(1)->selected(), c.btn1Selected);
        EXPECT_EQ(page->modeButton(2)->selected(), c.btn2Selected);
        EXPECT_EQ(page->modeTitle(1)->text, c.btn1Title);
        EXPECT_EQ(page->modeTitle(2)->text, c.btn2Title);
        EXPECT_EQ(page->modeTitle(4)->text, "吐个槽");
        // The selected image is named after the normal one with "_pressed" appended, so the two
        // states can't drift apart.
        EXPECT_EQ(page->modeButton(1)->imageForState(platform::ui::Selected)->name,
                  page->modeButton(1)->imageForState(platform::ui::Normal)->name + "_pressed");
        // A corner radius of half the width makes the square button round.
        EXPECT_DOUBLE_EQ(page->modeButton(1)->cornerRadius, page->modeButton(1)->frame().width / 2);
        // The back button is mirrored left to right by a scale of -1 on x only.
        EXPECT_EQ(page->dismissBtn()->transform(), platform::ui::Transform::scale(-1, 1));
        EXPECT_TRUE(page->playButton()->hidden) << "automatic play";
        EXPECT_TRUE(page->commentClickBtn()->selected());
        EXPECT_TRUE(nav->navigationBarHidden());
        // Popping without animation and waiting again leaves no request in flight for the next
        // row.
        nav->popToRootViewController(false);
        ASSERT_TRUE(requestsAnswered());
    }
}

TEST_F(VideoPageTest, AMatchPageButtonsSwitchTheListAndDeselectTheOther) {
    // Type 9 with status 2 is a live match, which opens on the second button and the live list.
    auto page = open(9, 2);
    ASSERT_TRUE(page->modeButton(2)->selected());
    // Tapping one mode button selects it and deselects the other, and the list kind follows:
    // button 1 gives recommendType 1 and button 2 gives 2.
    page->modeButton(1)->tap();
    EXPECT_TRUE(page->modeButton(1)->selected());
    EXPECT_FALSE(page->modeButton(2)->selected());
    EXPECT_FALSE(page->isLive());
    EXPECT_EQ(page->recommendType, 1);
    EXPECT_EQ(page->recommendTitle()->text, "历史交战视频");
    page->modeButton(2)->tap();
    EXPECT_FALSE(page->modeButton(1)->selected());
    EXPECT_EQ(page->recommendType, 2);
    // On the live list the play button only points to the signals.
    page->playButton()->hidden = false;
    page->playButton()->tap();
    EXPECT_FALSE(page->hasPlayTask());
    ASSERT_TRUE(platform::ui::Toast::latest());
    EXPECT_EQ(platform::ui::Toast::latest()->detailsLabelText, "点击直播信号，进入直播页面");
}

TEST_F(VideoPageTest, AVideoPagePlaysTheAddressOfItsWebPageAndReportsTheRealDurationAtEachStart) {
    // Type 8 with the fixture's default page, whose video element points at the five-second
    // goal-clip.mp4.
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    // playUrl holds the address taken from the page's video element, made absolute on the origin.
    EXPECT_EQ(page->playUrl, origin.url("/media/goal-clip.mp4"));
    auto player = page->videoPlayer();
    EXPECT_EQ(player->contentURL(), page->playUrl);
    EXPECT_EQ(player->movieSourceType(), platform::media::MovieSourceTypeFile);
    EXPECT_EQ(player->controlStyle(), platform::media::MovieControlStyleEmbedded);
    EXPECT_DOUBLE_EQ(player->duration(), 5.0);
    EXPECT_TRUE(page->preview()->hidden);
    EXPECT_FALSE(page->loadingIndicateView()->isAnimating());
    // The duration report is sent once the real duration is known. Its data is 5.0 written with
    // six decimals: "5.000000".
    ASSERT_TRUE(waitFor([&] { return reports("updateVideo") == 1; }));
    auto report = origin.requestsTo("/index.php").back();
    EXPECT_EQ(report.param("video_id"), "1");
    EXPECT_EQ(report.param("field"), "duration");
    EXPECT_EQ(report.param("data"), "5.000000");
    // The player's view lies in the page, framed like the player area.
    EXPECT_EQ(player->view()->superview(), page->view());
    // The player's view takes the frame of playRectView, and its videoHeight equals that frame's
    // height.
    EXPECT_EQ(player->view()->frame(), page->playRectView()->frame());
    EXPECT_DOUBLE_EQ(player->videoHeight(), page->playRectView()->frame().height);

    // A pause followed by a play counts as a new start and sends a second duration report. The
    // settle after the wait checks that no third one follows.
    player->pause();
    settle();
    player->play();
    ASSERT_TRUE(waitFor([&] { return reports("updateVideo") == 2; })) << "pause and resume: a second report";
    settle();
    EXPECT_EQ(reports("updateVideo"), 2u);
}

TEST_F(VideoPageTest, SourceTypeFollowsTheAddress) {
    // Each row gives an address, whether the page is on the live list, and the source type the
    // player must get.
    struct Case {
        const char* address;
        bool live;
        int sourceType;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/a.mp4", false, 1},
        {"http://127.0.0.1:1/a.mp4?b.m3u8", false, 1},
        {"http://127.0.0.1:1/a.m3u8", false, 2},
        {"http://127.0.0.1:1/a.flv", false, 0},
        {"http://127.0.0.1:1/a.flv", true, 2},
    };
    // With automatic play off, the mediaPlayWithUrl calls below are the only starts, so each
    // assertion sees its own row.
    setAutoPlay(false);
    auto page = open(8);
    for (const auto& c : cases) {
        // recommendType 2 is what marks the page as live for the choice of source type.
        page->recommendType = c.live ? 2 : 0;
        page->mediaPlayWithUrl(std::string(c.address));
        EXPECT_EQ(page->videoPlayer()->movieSourceType(), c.sourceType) << c.address << " live " << c.live;
        EXPECT_EQ(page->videoPlayer()->contentURL(), c.address);
    }
    // The raw pointer is kept to show that the nullopt start below reuses the same player object.
    auto player = page->videoPlayer().get();
    page->recommendType = 0;
    // The last row left the source type at 2. An offline start (nullopt, recommendType 0) must put
    // it back to 0, not keep the previous value.
    page->mediaPlayWithUrl(std::nullopt);
    EXPECT_EQ(page->videoPlayer().get(), player) << "one player, reused";
    EXPECT_EQ(page->videoPlayer()->movieSourceType(), 0) << "an offline start keeps 0";
}

TEST_F(VideoPageTest, APlayPositionShortOfTheEndResumesAndOneAtTheEndIsForgotten) {
    // full-match.mp4 runs for 100 seconds, which leaves room to stop well short of the end.
    servePage("/pages/long.html", videoPage("<video src=\"/media/full-match.mp4\"></video>"));
    auto& db = DatabaseManager::sharedDatabaseManager();
    {
        auto page = open(8, 0, "42", "/pages/long.html");
        ASSERT_TRUE(waitUntilPlaying(page));
        EXPECT_DOUBLE_EQ(page->videoPlayer()->duration(), 100.0);
        // Seeking to 30.5 and pausing stores 30.5 for video "42" in the database, and the page
        // then leaves through its back button.
        page->videoPlayer()->setCurrentPlaybackTime(30.5);
        page->videoPlayer()->pause();
        settle();
        EXPECT_FLOAT_EQ(db.getVideoPlayProgressWithVideoId("42"), 30.5f);
        page->dismissBtn()->tap();
        // Moves the manual clock past the pop animation so that the page is really gone before it
        // is opened again.
        RunLoop::main().advance(platform::ui::kTransitionDuration);
    }
    {
        auto page = open(8, 0, "42", "/pages/long.html");
        ASSERT_TRUE(waitUntilPlaying(page));
        // The second opening seeks to the stored 30.5 seconds and is no longer a first play.
        EXPECT_NEAR(page->videoPlayer()->currentPlaybackTime(), 30.5, 1e-6) << "resumed where it stopped";
        EXPECT_FALSE(page->isFirstPlay());
        // Played to its end: the saved place goes.
        page->videoPlayer()->setCurrentPlaybackTime(99.5);
        ASSERT_TRUE(waitFor([&] { return page->videoPlayer()->playableDuration() >= 100; }));
        // At most 20 quarter-second steps, so 5 seconds of clock, to reach the end. It ends
        // Paused, and the stored position for "42" is deleted.
        for (int i = 0; i < 20 && page->videoPlayer()->playbackState() == MoviePlaybackStatePlaying; ++i) playFor(0.25);
        settle();
        EXPECT_EQ(page->videoPlayer()->playbackState(), MoviePlaybackStatePaused);
        EXPECT_FALSE(db.isExistPlayInfoForVideoId("42"));
    }
}

TEST_F(VideoPageTest, APlayerWithoutADurationKeepsNoPosition) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    // A stored 12.5 for video "1" must survive. A player for an address that never answers has no
    // duration, so neither keepPlayPosition nor dismiss may overwrite it.
    db.recordVideoPlayProgressWithVideoId("1", 12.5f);
    setAutoPlay(false);
    auto page = open(8);
    page->mediaPlayWithUrl(std::string("http://127.0.0.1:1/never.mp4"));
    page->keepPlayPosition();
    EXPECT_FLOAT_EQ(db.getVideoPlayProgressWithVideoId("1"), 12.5f);
    page->dismiss();
    EXPECT_FLOAT_EQ(db.getVideoPlayProgressWithVideoId("1"), 12.5f);
}

TEST_F(VideoPageTest, TheOwnFullScreenTurnsThePlayerOverTheApplicationFrameAndBack) {
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    auto player = page->videoPlayer();
    auto& app = platform::ui::Application::shared();
    // The expected numbers below assume an application frame of 320 by 548 starting 20 points
    // down, under the status bar.
    ASSERT_EQ(app.applicationFrame(), (platform::ui::Rect{0, 20, 320, 548}));

    // A double tap on the player's first subview toggles the player's own full screen, which hides
    // the status bar.
    ASSERT_TRUE(player->view()->subviews().front()->tapGesture(2));
    EXPECT_TRUE(player->isVideoFullscreen());
    EXPECT_TRUE(app.statusBarHidden.get());
    // Turned a quarter turn (rotation π/2), so the bounds swap to 548 by 320. The center is the
    // application frame's middle: 0 + 320/2 = 160 and 20 + 548/2 = 274.
    EXPECT_EQ(player->view()->bounds().size(), (platform::Size{548, 320}));
    EXPECT_EQ(player->view()->center(), (platform::ui::Point{160, 274}));
    EXPECT_DOUBLE_EQ(player->view()->transform().rotation, 1.5707963267948966);
    EXPECT_EQ(player->controlStyle(), platform::media::MovieControlStyleFullscreen);
    EXPECT_EQ(page->view()->subviews().back(), player->view()) << "in front of everything, the toast overlay too";
    // The turn is animated over 0.5 seconds.
    EXPECT_DOUBLE_EQ(platform::ui::Animation::history().back().duration, 0.5);

    // The second double tap restores the embedded frame at the top of the page with no transform
    // and shows the status bar again.
    ASSERT_TRUE(player->view()->subviews().front()->tapGesture(2));
    EXPECT_FALSE(player->isVideoFullscreen());
    EXPECT_FALSE(app.statusBarHidden.get());
    EXPECT_EQ(player->view()->frame(), (platform::ui::Rect{0, 0, 320, player->videoHeight()}));
    EXPECT_TRUE(player->view()->transform().isIdentity());
    EXPECT_EQ(player->controlStyle(), platform::media::MovieControlStyleEmbedded);
    // Behind the page's views again, but in front of the player area's black background.
    const auto& layers = page->view()->subviews();
    auto at = [&](const auto& v) { return std::find(layers.begin(), layers.end(), v) - layers.begin(); };
    // Back in the page, the player's view sits directly above playRectView and below the back and
    // mode buttons, so those stay touchable.
    EXPECT_EQ(at(player->view()), at(page->playRectView()) + 1);
    EXPECT_LT(at(player->view()), at(page->dismissBtn()));
    EXPECT_LT(at(player->view()), at(page->modeButton(1)));

    // Leaving on request works whether or not it is in its own full screen.
    app.setStatusBarHidden(true);
    player->view()->setFrame({5, 5, 10, 10});
    player->existFullScreen();
    EXPECT_FALSE(app.statusBarHidden.get());
    EXPECT_EQ(player->view()->frame(), (platform::ui::Rect{0, 0, 320, player->videoHeight()}));
}

// In its own full screen the player covers the page: what a person can
// read and touch is the player's own controls, not the buttons under it.
TEST_F(VideoPageTest, InTheOwnFullScreenOnlyThePlayersControlsAreListedAndTheyWork) {
    using platform::ui::ScreenOutline;
    // ScreenOutline::capture() lists what can be read and touched on screen. The checks compare it
    // before, during and after the player's own full screen.
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    auto player = page->videoPlayer();
    auto playerView = std::dynamic_pointer_cast<platform::media::MoviePlayerView>(player->view());
    ASSERT_TRUE(playerView);
    // Compares view identity, not text, so a button is found even when it has no title.
    auto listed = [](const ScreenOutline& o, const std::shared_ptr<platform::ui::View>& v) {
        for (auto& i : o.items())
            if (i.view == v) return true;
        return false;
    };
    // Before full screen, the page's first mode title is on screen.
    EXPECT_TRUE(ScreenOutline::capture().find("下到手机看")) << ScreenOutline::capture().text();

    ASSERT_TRUE(playerView->surface()->tapGesture(2));
    // In full screen the first tap shows the player's controls, which are hidden until then.
    ASSERT_TRUE(playerView->surface()->tapGesture(1));  // shows the controls
    ASSERT_TRUE(playerView->controlsShown());
    auto outline = ScreenOutline::capture();
    EXPECT_TRUE(listed(outline, playerView->playPauseButton())) << outline.text();
    // The page's buttons lie under the turned player view, so none of them may be listed, and
    // neither may the page's mode titles.
    for (auto& covered : {page->modeButton(1), page->dismissBtn(), page->shareButton()})
        EXPECT_FALSE(listed(outline, covered)) << outline.text();
    EXPECT_FALSE(outline.find("下到手机看")) << outline.text();
    EXPECT_FALSE(outline.find("稍后看")) << outline.text();
    // The listed button pauses and plays.
    ASSERT_TRUE(playerView->playPauseButton()->tap());
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePaused);
    ASSERT_TRUE(playerView->playPauseButton()->tap());
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePlaying);

    // Back in the page, the page's buttons are there again.
    ASSERT_TRUE(playerView->surface()->tapGesture(2));
    outline = ScreenOutline::capture();
    EXPECT_TRUE(outline.find("下到手机看")) << outline.text();
    EXPECT_TRUE(listed(outline, page->dismissBtn())) << outline.text();
    EXPECT_TRUE(listed(outline, playerView->playPauseButton())) << outline.text();
}

// A memory warning, or leaving the page, while the player is in its own
// full screen first brings it back: the status bar shows again and the
// turned view no longer covers the page's buttons.
TEST_F(VideoPageTest, ReleasingThePlayerInItsOwnFullScreenLeavesTheFullScreenFirst) {
    auto& app = platform::ui::Application::shared();
    // The same checks run once for a memory warning and once for leaving through the back button.
    for (bool memoryWarning : {true, false}) {
        SCOPED_TRACE(memoryWarning ? "memory warning" : "leaving");
        auto page = open(8);
        ASSERT_TRUE(waitUntilPlaying(page));
        // The view is kept here because the page drops its player, and the view's state is checked
        // afterwards.
        auto playerView = page->videoPlayer()->view();
        ASSERT_TRUE(playerView->subviews().front()->tapGesture(2));
        ASSERT_TRUE(app.statusBarHidden.get());

        if (memoryWarning) app.simulateMemoryWarning();
        else page->dismissBtn()->tap();
        // In both cases the player is released, the status bar is shown again, and the view's
        // transform is identity again.
        EXPECT_FALSE(page->videoPlayer());
        EXPECT_FALSE(app.statusBarHidden.get());
        EXPECT_TRUE(playerView->transform().isIdentity());
        // Only after a memory warning does the page stay open, so its layering is checked. The
        // back-button tap inside the check is what then makes the page leave in this case too.
        if (memoryWarning) {
            const auto& layers = page->view()->subviews();
            auto at = [&](const auto& v) { return std::find(layers.begin(), layers.end(), v) - layers.begin(); };
            EXPECT_EQ(at(playerView), at(page->playRectView()) + 1) << "behind the page's views";
            EXPECT_TRUE(page->dismissBtn()->tap()) << "the back button is reachable";
        }
        // The pop animation has to finish on the manual clock before the stack's top is checked.
        RunLoop::main().advance(platform::ui::kTransitionDuration);
        settle();
        ASSERT_EQ(nav->topViewController(), host);
    }
}

// A routed page over a screen with no stack comes in a stack of its own:
// its back button takes that stack away, and the player goes with the
// stack however the stack leaves.
TEST_F(VideoPageTest, APageAtTheRootOfItsOwnPresentedStackLeavesWithThatStack) {
    for (bool backButton : {true, false}) {
        SCOPED_TRACE(backButton ? "back button" : "stack dismissed");
        // Built by the factory with an empty match id and cover, then given type 8 and its page
        // address before it is shown.
        auto page = std::dynamic_pointer_cast<VideoDetailViewController>(
            Tools::setVideoPlayControllerWithVideoId("1", "", ""));
        ASSERT_TRUE(page);
        page->type = 8;
        page->video_url = origin.url("/pages/1.html");
        // Presented from host inside a navigation controller of its own, so the page sits at the
        // root of that stack.
        ASSERT_TRUE(host->presentViewController(Tools::navigationController(page), false));
        ASSERT_TRUE(waitUntilPlaying(page));

        // Either the page's back button or host dismissing the stack; in both cases the presented
        // stack goes and takes the player and web view with it.
        if (backButton) EXPECT_TRUE(page->dismissBtn()->tap());
        else host->dismissViewController(true);
        RunLoop::main().advance(platform::ui::kTransitionDuration);
        settle();
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_TRUE(host->isVisible());
        EXPECT_FALSE(page->videoPlayer());
        EXPECT_FALSE(page->webview());
    }
}

// A page that cannot be read (server down, an error page, a bad address)
// stops its spinner and offers the play button, which reads it again; a
// download waiting for its address, or asked for afterwards, is told it failed.
TEST_F(VideoPageTest, AWebPageThatCannotBeReadOffersThePlayButtonToReadItAgain) {
    // A port the test origin reports as unused, so the connection is refused.
    const std::string down = "http://127.0.0.1:" + std::to_string(testsupport::ScriptedOrigin::unusedPort()) + "/p.html";
    const std::pair<const char*, std::string> cases[] = {
        {"server down", down}, {"error page", "/pages/missing.html"}, {"bad address", "not an address"}};
    // Three reasons a page cannot be read: no server, an error status, or a string that is not an
    // address at all.
    for (const auto& [name, address] : cases) {
        SCOPED_TRACE(name);
        auto page = open(8, 0, "1", address);
        // Tapped before the page answered, so the download waits for an address that never comes
        // and has to be failed when the read fails.
        page->modeButton(1)->tap();  // download before the page answered
        ASSERT_TRUE(waitFor([&] { return !page->loadingIndicateView()->isAnimating(); }));
        EXPECT_FALSE(page->playButton()->hidden);
        auto toast = platform::ui::Toast::latest();
        ASSERT_TRUE(toast);
        // The failure toast appears on the page's bgView and hides after 1.5 seconds, and no
        // download task remains.
        EXPECT_EQ(toast->detailsLabelText, "添加下载任务失败");
        EXPECT_EQ(toast->hostView(), page->bgView());
        EXPECT_DOUBLE_EQ(toast->hideDelay(), 1.5);
        EXPECT_FALSE(page->hasDownLoadTask());
        nav->popToRootViewController(false);
    }

    // The error page is there by now: the play button reads it again and plays.
    origin.clearRequests();
    auto page = open(8, 0, "1", "/pages/missing.html");
    ASSERT_TRUE(waitFor([&] { return !page->playButton()->hidden; }));
    // The missing page is served only now, so the first read fails and the read triggered by the
    // button succeeds.
    servePage("/pages/missing.html", videoPage("<video src=\"/media/goal-clip.mp4\"></video>"));
    page->playButton()->tap();
    EXPECT_TRUE(page->playButton()->hidden);
    EXPECT_TRUE(page->loadingIndicateView()->isAnimating());
    ASSERT_TRUE(waitUntilPlaying(page));
    // Two requests for the page: the failed first read and the read the button started.
    EXPECT_EQ(origin.requestsTo("/pages/missing.html").size(), 2u);
}

// A touch on the page outside its controls reaches the page, which ends editing.
TEST_F(VideoPageTest, ATouchOutsideTheControlsEndsEditingTheComment) {
    auto page = open(8);
    auto window = platform::ui::Application::shared().keyWindow();
    // The comment field is made first responder so that ending editing can be seen.
    ASSERT_TRUE(page->commentTextField()->becomeFirstResponder());
    // A touch on empty page area in the player region reaches the page, which resigns the comment
    // field.
    ASSERT_TRUE(window->touch({80, 100}));  // the player area
    EXPECT_FALSE(page->commentTextField()->isFirstResponder());

    // A control there takes the touch itself.
    ASSERT_TRUE(page->commentTextField()->becomeFirstResponder());
    // The play button is made visible and brought to the front so that a touch 5 points inside its
    // frame lands on it and not on the page.
    const auto play = page->playButton()->frame();
    page->playButton()->hidden = false;
    page->view()->bringSubviewToFront(page->playButton());
    ASSERT_TRUE(window->touch({play.x + 5, play.y + 5}));
    EXPECT_TRUE(page->playButton()->hidden) << "the play button was pressed";
    // The button took the touch, so the page did not end editing.
    EXPECT_TRUE(page->commentTextField()->isFirstResponder());
}

TEST_F(VideoPageTest, ThePlatformFullScreenDoesNotLeaveThePageAndABackSwipeLaterDoes) {
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    auto player = page->videoPlayer();
    // The platform's own full screen makes the page disappear. isToFullScreenPlay marks that
    // disappearance so the page keeps its player and playback.
    player->setFullscreen(true, true);
    settle();
    EXPECT_TRUE(page->isToFullScreenPlay());
    EXPECT_EQ(page->videoPlayer(), player) << "disappearing for the full screen leaves nothing";
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePlaying);
    // Paused before leaving full screen, so the Playing state after it shows that the page started
    // playback again on return.
    player->pause();  // leaving the full screen plays again
    player->setFullscreen(false, true);
    settle();
    EXPECT_FALSE(page->isToFullScreenPlay()) << "cleared once the page is back";
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePlaying);

    // The test's own references are dropped before the pop, so the weak pointer expires only if
    // the app keeps nothing alive.
    std::weak_ptr<VideoDetailViewController> weak = page;
    page.reset();
    player.reset();
    nav->popViewController(true);  // the back swipe
    RunLoop::main().advance(platform::ui::kTransitionDuration);
    settle();
    EXPECT_EQ(nav->topViewController(), host);
    EXPECT_TRUE(weak.expired()) << "left and destroyed";
}

TEST_F(VideoPageTest, TheBackButtonSavesThePositionReleasesEverythingAndPopsOnce) {
    // A stored HLS download makes the page start its local HTTP server, which the end of the test
    // checks is released.
    storeHlsDownload("1", "derby-highlights");
    auto other = std::make_shared<platform::ui::ViewController>();
    // An extra controller under the page shows that the back button pops exactly one level: the
    // top becomes other, not host.
    nav->pushViewController(other, false);
    auto page = open(8);
    ASSERT_TRUE(page->httpServer() && page->httpServer()->isRunning());
    ASSERT_TRUE(waitUntilPlaying(page));
    page->videoPlayer()->setCurrentPlaybackTime(2.5);
    auto playerView = page->videoPlayer()->view();
    std::weak_ptr<VideoDetailViewController> weak = page;
    std::weak_ptr<platform::HttpServer> server = page->httpServer();

    // A single tap saves the position (2.5), releases the player, web view and player view, shows
    // the navigation bar, and sets isFirstPlay back.
    page->dismissBtn()->tap();
    EXPECT_FLOAT_EQ(DatabaseManager::sharedDatabaseManager().getVideoPlayProgressWithVideoId("1"), 2.5f);
    EXPECT_FALSE(page->videoPlayer());
    EXPECT_FALSE(page->webview());
    EXPECT_FALSE(playerView->superview());
    EXPECT_FALSE(nav->navigationBarHidden());
    EXPECT_TRUE(page->isFirstPlay());
    page.reset();
    RunLoop::main().advance(platform::ui::kTransitionDuration);
    settle();
    EXPECT_EQ(nav->topViewController(), other) << "popped once";
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(server.expired()) << "the page's server went with it";
    // No server is still announced and no MoviePlayer is left alive once the page is destroyed.
    EXPECT_TRUE(platform::HttpServer::announcedServices().empty());
    EXPECT_EQ(MoviePlayer::liveCount(), 0u);
}

TEST_F(VideoPageTest, ACoveredPageKeepsItsPlaceAndPlaysAgainWhenShownAgain) {
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    page->videoPlayer()->setCurrentPlaybackTime(2.0);
    // Set before the page is covered; the pop below must clear it.
    page->fromRemoteNotification = true;
    auto routed = std::make_shared<platform::ui::ViewController>();
    // Pushing another controller covers the page without leaving it: playback pauses, the position
    // is saved, and the web view is kept.
    nav->pushViewController(routed, false);
    settle();
    EXPECT_EQ(page->videoPlayer()->playbackState(), MoviePlaybackStatePaused);
    EXPECT_TRUE(page->isFirstPlay());
    EXPECT_FALSE(page->isVideoPlayPage());
    EXPECT_TRUE(page->webview()) << "covered, not left";
    EXPECT_FLOAT_EQ(DatabaseManager::sharedDatabaseManager().getVideoPlayProgressWithVideoId("1"), 2.0f);

    // Every start appends its address to contentURLHistory, so one more entry means the stream was
    // started again on return.
    auto before = MoviePlayer::contentURLHistory().size();
    nav->popViewController(false);
    EXPECT_FALSE(page->fromRemoteNotification);
    EXPECT_EQ(MoviePlayer::contentURLHistory().size(), before + 1) << "plays its stream again";
    ASSERT_TRUE(waitUntilPlaying(page));
    // The restart resumes at the 2.0 seconds saved when the page was covered.
    EXPECT_NEAR(page->videoPlayer()->currentPlaybackTime(), 2.0, 1e-6);
}

TEST_F(VideoPageTest, APlayerThatStartsWhileThePageIsHiddenIsPausedAtOnce) {
    setAutoPlay(false);
    auto page = open(8);
    // Waits only for the address, so no player exists yet when the page is covered.
    ASSERT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
    page->fromRemoteNotification = true;
    nav->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    // The player starts while the page is hidden. Once its duration report shows it running, it
    // must already be paused.
    page->mediaPlayWithUrl(origin.url("/media/goal-clip.mp4"));
    ASSERT_TRUE(waitFor([&] { return reports("updateVideo") == 1; }));
    settle();
    EXPECT_EQ(page->videoPlayer()->playbackState(), MoviePlaybackStatePaused);
}

TEST_F(VideoPageTest, AMemoryWarningStopsPlaybackForGoodAndNoAddressIsReadAfterwards) {
    // A stored HLS download makes the page start its server, so the warning can be seen releasing
    // it.
    storeHlsDownload("1", "derby-highlights");
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    auto playerView = page->videoPlayer()->view();
    // The warning releases the player, web view and server, and leaves no reader threads; the
    // player's view stays in the page.
    platform::ui::Application::shared().simulateMemoryWarning();
    EXPECT_FALSE(page->videoPlayer());
    EXPECT_FALSE(page->webview());
    EXPECT_FALSE(page->httpServer());
    EXPECT_TRUE(platform::HttpServer::announcedServices().empty());
    EXPECT_EQ(playerView->superview(), page->view()) << "the player's view stays where it was";
    EXPECT_EQ(MoviePlayer::readerThreadCount(), 0u);

    origin.clearRequests();
    // After the warning, asking the page to read an address sends nothing to the origin and starts
    // no server.
    page->parameterURL(origin.url("/pages/1.html"));
    settle(0.2);
    EXPECT_TRUE(origin.requestsTo("/pages/1.html").empty());
    EXPECT_FALSE(page->httpServer());
    // A later playback makes a new player.
    page->mediaPlayWithUrl(origin.url("/media/goal-clip.mp4"));
    EXPECT_TRUE(page->videoPlayer());
}

TEST_F(VideoPageTest, AnOfflineHlsDownloadPlaysThroughThePagesServerWithTheRealDuration) {
    storeHlsDownload("77", "derby-highlights");
    // Offline (play type 1) with an HLS download for "77", so the page serves the cache root over
    // its own HTTP server.
    auto page = open(8, 0, "77", "", 1);
    ASSERT_TRUE(page->httpServer());
    auto port = page->httpServer()->listeningPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(page->httpServer()->type(), "_http._tcp.");
    EXPECT_EQ(page->httpServer()->documentRoot(), VideoCacheLayout::root());
    ASSERT_TRUE(waitUntilPlaying(page));
    // The playlist address is the server's localhost port, the cache folder name for "77", and
    // index.m3u8; LocalPlaylistURL must build the same string.
    const std::string expected = "http://localhost:" + std::to_string(port) + "/" + VideoCacheLayout::name("77") + "/index.m3u8";
    EXPECT_EQ(LocalPlaylistURL(port, "77"), expected);
    EXPECT_EQ(page->videoPlayer()->contentURL(), expected);
    EXPECT_DOUBLE_EQ(page->videoPlayer()->duration(), 8.0);
    EXPECT_EQ(page->videoPlayer()->movieSourceType(), 0);
    EXPECT_TRUE(page->webview()->request().empty()) << "no web page for an offline page";
    // At most 60 half-second steps, so 30 seconds of clock. Reaching 8.0 seconds means every
    // segment was read through the page's server.
    for (int i = 0; i < 60 && page->videoPlayer()->playbackState() == MoviePlaybackStatePlaying; ++i) playFor(0.5);
    EXPECT_DOUBLE_EQ(page->videoPlayer()->currentPlaybackTime(), 8.0) << "every segment came through the page's server";
}

TEST_F(VideoPageTest, AnOfflineFileDownloadPlaysFromItsFile) {
    // Copies the clip to the cache path for a file download of "5" and records it with status 3.
    fs::create_directories(VideoCacheLayout::root());
    fs::copy_file(kMedia / "goal-clip.mp4", VideoCacheLayout::path("5", DownloadTypeFile));
    DownloadModel record;
    record.setVideo_id("5");
    record.setType(DownloadTypeFile);
    record.setStatus(3);
    ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
    auto page = open(8, 0, "5", "", 1);
    EXPECT_FALSE(page->httpServer()) << "a file needs no server";
    ASSERT_TRUE(waitUntilPlaying(page));
    // A file download plays straight from its cache path as a file URL, with no server.
    EXPECT_EQ(page->videoPlayer()->contentURL(), "file://" + VideoCacheLayout::path("5", DownloadTypeFile).string());
    EXPECT_DOUBLE_EQ(page->videoPlayer()->duration(), 5.0);
}

TEST_F(VideoPageTest, AnHlsRecordInAnyStatusStartsTheServerAndAGoneRecordPlaysNothing) {
    // Statuses 0, 1, 2 and 4 are each stored as an HLS record. Every one starts a running server,
    // even with play type 0.
    for (std::int32_t status : {0, 1, 2, 4}) {
        std::string id = "s" + std::to_string(status);
        storeHlsDownload(id, "final-quarter", status);
        auto page = open(8, 0, id, "", 0);
        EXPECT_TRUE(page->httpServer() && page->httpServer()->isRunning()) << status;
        nav->popToRootViewController(false);
    }
    // Offline, with the record deleted meanwhile: no download to play.
    auto page = open(8, 0, "gone", "", 1);
    EXPECT_FALSE(page->httpServer());
    ASSERT_TRUE(page->videoPlayer());
    EXPECT_EQ(page->videoPlayer()->contentURL(), "");
    settle();
    EXPECT_FALSE(page->loadingView()->hidden);
}

TEST_F(VideoPageTest, WithoutAutomaticPlayThePlayButtonStartsPlaybackBeforeOrAfterTheAddressIsRead) {
    setAutoPlay(false);
    // Without automatic play, the play button shows as soon as the page opens.
    auto early = open(8);
    EXPECT_FALSE(early->playButton()->hidden);
    // Tapped before the address is read, the tap leaves a play task that starts playback once the
    // address arrives.
    early->playButton()->tap();
    EXPECT_TRUE(early->playButton()->hidden);
    EXPECT_TRUE(early->hasPlayTask());
    ASSERT_TRUE(waitUntilPlaying(early));
    nav->popToRootViewController(false);

    auto late = open(8);
    // Once the address is read, no player exists until the button is tapped, and the button must
    // lie above the cover.
    ASSERT_TRUE(waitFor([&] { return !late->playUrl.empty(); }));
    EXPECT_FALSE(late->videoPlayer());
    EXPECT_FALSE(late->playButton()->hidden);
    // Above the loading cover, which the page load brought to the front.
    const auto& layers = late->view()->subviews();
    auto at = [&](const auto& v) { return std::find(layers.begin(), layers.end(), v) - layers.begin(); };
    EXPECT_GT(at(late->playButton()), at(late->loadingView()));
    late->playButton()->tap();
    // The tap starts a player on the address already read.
    ASSERT_TRUE(late->videoPlayer());
    EXPECT_EQ(late->videoPlayer()->contentURL(), late->playUrl);
}

// One web page body per row and the address expected to play from it.
struct PageCase {
    const char* name;
    std::string body;
    std::string expectedUrl;  // "" : nothing plays
};

TEST_F(VideoPageTest, TheAddressComesFromTheVideoElementThenTheSourceElementAndOnlyAWebAddressPlays) {
    const PageCase cases[] = {
        {"video src", "<video src=\"/media/goal-clip.mp4\"><source src=\"/x.mp4\"></video>", "/media/goal-clip.mp4"},
        {"source only", "<video controls><source src=\"/media/goal-clip.mp4\"></video>", "/media/goal-clip.mp4"},
        {"no element", "<p>nothing here</p>", ""},
        {"script address", "<video src=\"javascript:alert(1)\"></video>", ""},
        {"file address", "<video src=\"file:///etc/passwd\"></video>", ""},
        {"data address", "<video><source src=\"data:video/mp4;base64,AAAA\"></video>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servePage("/pages/case.html", videoPage(c.body));
        auto page = open(8, 0, "1", "/pages/case.html");
        ASSERT_TRUE(waitFor([&] { return !page->webview()->isLoading(); }));
        settle();
        // Expected addresses are paths on the test origin, made absolute here.
        EXPECT_EQ(page->playUrl, c.expectedUrl.empty() ? "" : origin.url(c.expectedUrl));
        EXPECT_EQ(bool(page->videoPlayer()), !c.expectedUrl.empty());
        if (c.expectedUrl.empty()) {
            // Nothing will play: the cover stays, its spinner stops and the button offers to read the page again.
            EXPECT_FALSE(page->loadingView()->hidden);
            EXPECT_FALSE(page->loadingIndicateView()->isAnimating());
            EXPECT_FALSE(page->playButton()->hidden);
        } else {
            EXPECT_TRUE(page->playButton()->hidden) << "automatic play: the button stays hidden";
        }
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(VideoPageTest, RestartsAfterLoadFailuresAreBoundedAndThenThePlayButtonShows) {
    // Served with a video content type but a text body, so every attempt ends in a load error.
    origin.on("GET", "/media/broken.mp4", testsupport::ScriptedResponse::text("<html>not a video</html>", "video/mp4"));
    servePage("/pages/broken.html", videoPage("<video src=\"/media/broken.mp4\"></video>"));
    auto page = open(8, 0, "1", "/pages/broken.html");
    // Counts the starts of the broken address in the player's address history.
    auto tries = [&] {
        auto all = MoviePlayer::contentURLHistory();
        return std::count(all.begin(), all.end(), origin.url("/media/broken.mp4"));
    };
    // The restarts wait on the clock.
    auto clockUntil = [this](const std::function<bool()>& pred) {
        return waitFor([&] {
            RunLoop::main().advance(0.25);
            return pred();
        });
    };
    ASSERT_TRUE(clockUntil([&] { return !page->playButton()->hidden; }));
    settle(0.2);
    // One first attempt plus kMaxLoadRestarts restarts, then the button shows and the spinner
    // stops.
    EXPECT_EQ(tries(), 1 + VideoDetailViewController::kMaxLoadRestarts);
    EXPECT_FALSE(page->loadingIndicateView()->isAnimating());
    EXPECT_TRUE(overCover(page, page->dismissBtn())) << "a video that never loads leaves a way back";
    // The button tries again.
    page->playButton()->tap();
    ASSERT_TRUE(clockUntil([&] { return !page->playButton()->hidden; }));
    settle(0.2);
    // The button starts a whole new round: the count doubles to 2 × (1 + kMaxLoadRestarts).
    EXPECT_EQ(tries(), 2 * (1 + VideoDetailViewController::kMaxLoadRestarts));
}

// The media host refuses for six seconds of the clock, then serves: the
// restarts wait 1, 2 and 4 s, so the last one finds it back and plays.
TEST_F(VideoPageTest, RestartsAreSpacedSoAMediaHostBackAfterAFewSecondsPlays) {
    // Shared with the handler, which reads it while the test sets it, hence atomic and owned by a
    // shared pointer.
    auto up = std::make_shared<std::atomic<bool>>(false);
    auto clip = platform::files::readAll(kMedia / "goal-clip.mp4");
    ASSERT_TRUE(clip);
    origin.on("GET", "/media/late.mp4", [up, bytes = *clip](const testsupport::RecordedRequest& request) {
        if (!*up) return testsupport::ScriptedResponse::text("down", "text/plain", 503);
        return testsupport::ScriptedResponse::bytes(request, bytes, "video/mp4");
    });
    servePage("/pages/late.html", videoPage("<video src=\"/media/late.mp4\"></video>"));
    auto page = open(8, 0, "1", "/pages/late.html");
    const std::string address = origin.url("/media/late.mp4");
    auto tries = [&] {
        auto all = MoviePlayer::contentURLHistory();
        return std::count(all.begin(), all.end(), address);
    };
    // Waits (in real time) until the attempt under way has failed.
    auto failed = [&] {
        bool seen = waitFor([&] { return page->videoPlayer() && page->videoPlayer()->error().has_value(); });
        settle();
        return seen;
    };
    ASSERT_TRUE(waitFor([&] { return tries() == 1; }));
    // The expected waits before each restart. Each one doubles the previous one.
    const double waits[] = {1, 2, 4};
    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE(restart + 1);
        ASSERT_TRUE(failed());
        EXPECT_TRUE(page->loadingIndicateView()->isAnimating()) << "it is still trying";
        // Stopping 0.1 seconds short of the wait must not start anything; the remaining 0.1 starts
        // exactly one more try. For example, for the first restart: no new try at 0.9 seconds, try
        // 2 at 1.0.
        RunLoop::main().advance(waits[restart] - 0.1);
        EXPECT_EQ(tries(), restart + 1) << "not yet";
        // The host comes back just before the last restart fires, so that restart finds it
        // serving.
        if (restart == 2) *up = true;  // six seconds after the page opened
        RunLoop::main().advance(0.1);
        EXPECT_EQ(tries(), restart + 2);
    }
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_TRUE(page->playButton()->hidden);
    EXPECT_EQ(page->videoPlayer()->contentURL(), address);
}

// Leaving the page while a restart waits: nothing plays for the page left.
TEST_F(VideoPageTest, ARestartWaitingWhenThePageIsLeftNeverRuns) {
    // Answers 503 every time, so the first attempt fails and a restart is scheduled.
    origin.on("GET", "/media/down.mp4", testsupport::ScriptedResponse::text("down", "text/plain", 503));
    servePage("/pages/down.html", videoPage("<video src=\"/media/down.mp4\"></video>"));
    auto page = open(8, 0, "1", "/pages/down.html");
    ASSERT_TRUE(waitFor([&] { return page->videoPlayer() && page->videoPlayer()->error().has_value(); }));
    settle();
    const auto before = MoviePlayer::contentURLHistory().size();
    // The page is left while its restart waits. Ten seconds of clock cover the pending wait, yet
    // no new start is recorded.
    nav->popToRootViewController(false);
    RunLoop::main().advance(10);
    settle();
    EXPECT_EQ(MoviePlayer::contentURLHistory().size(), before);
    EXPECT_FALSE(page->videoPlayer());
}

// Streams that send the start of a video and then hold the connection, a
// cut that may differ from one attempt to the next (an attempt opens the
// file from its first byte), played by a page whose player gives up on a
// held connection after a second instead of half a minute.
class StallingStreamTest : public VideoPageTest {
protected:
    // Serves sample with a stall: each attempt stops sending at the byte returned by cut and holds
    // the connection. The page then starts from a player with no address, so the one-second stall
    // limit is set before playVideo gives it something to read.
    std::shared_ptr<VideoDetailViewController> playStalling(const std::string& sample,
                                                            std::function<std::size_t(int attempt)> cut) {
        auto bytes = platform::files::readAll(kMedia / sample);
        EXPECT_TRUE(bytes);
        clip = bytes ? *bytes : std::string();
        // attempts counts fresh attempts, seen as requests from byte 0. A ranged follow-up belongs
        // to the current attempt, numbered attempts - 1.
        origin.on("GET", "/media/stalls.mp4", [this, cut](const testsupport::RecordedRequest& request) {
            const std::string range = request.header("Range");
            // Without a "bytes=" Range header the reply starts at 0; stoull reads the start and
            // stops at the dash.
            const std::size_t from = range.starts_with("bytes=") ? std::stoull(range.substr(6)) : 0;
            const std::size_t upTo = cut(from == 0 ? attempts++ : attempts - 1);
            auto reply = testsupport::ScriptedResponse::bytes(request, clip, "video/mp4");
            // The hold is counted from the range start. With a 900-byte clip cut at 300: from 200
            // it holds after 100 bytes, and from 400 it holds at once. A cut at or past the size
            // sends everything.
            if (upTo < clip.size()) reply.holdAfterBytes = upTo > from ? upTo - from : 0;
            return reply;
        });
        servePage("/pages/stalls.html", videoPage("<video src=\"/media/stalls.mp4\"></video>"));
        setAutoPlay(false);
        auto page = open(8, 0, "1", "/pages/stalls.html");
        EXPECT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
        // A player exists before the stall limit is set, so the limit applies to the playback that
        // playVideo starts.
        page->mediaPlayWithUrl(std::nullopt);  // a player with nothing to read yet
        platform::media::MoviePlayerTesting::setStallLimit(*page->videoPlayer(), 1);
        page->playVideo(*page->playButton());
        return page;
    }

    // Plays on the manual clock until pred holds; failures come in real time.
    static bool playUntil(const std::function<bool()>& pred) {
        // The deadline is in real time, so a page that never meets pred fails the test instead of
        // looping forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitLimit);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // One player tick on the manual clock per loop.
            playFor(MoviePlayer::kTickInterval);
        }
        return true;
    }

    // Bytes of the current sample, read by the handler on each request.
    std::string clip;
    // Written by the handler and read by the test, hence atomic.
    std::atomic<int> attempts{0};
};

TEST_F(StallingStreamTest, AStreamStallingAtTheSamePlaceEveryTimeGivesUpAfterTheBoundedRestarts) {
    // Every attempt holds after the same first third, so no attempt gets further than the one
    // before.
    auto page = playStalling("goal-clip.mp4", [this](int) { return clip.size() / 3; });
    auto player = page->videoPlayer();
    double furthest = 0;
    ASSERT_TRUE(playUntil([&] {
        // Keeps the furthest time reached, since a restart can move the time back to the start.
        furthest = std::max(furthest, player->currentPlaybackTime());
        return !page->playButton()->hidden;
    }));
    settle(0.2);
    EXPECT_GT(furthest, 0.0) << "it played its start before stalling";
    // One attempt plus kMaxLoadRestarts restarts, after which the player is Stopped and the
    // spinner is off.
    EXPECT_EQ(attempts.load(), 1 + VideoDetailViewController::kMaxLoadRestarts);
    EXPECT_EQ(player->playbackState(), platform::media::MoviePlaybackStateStopped);
    EXPECT_FALSE(page->loadingIndicateView()->isAnimating());
    // Given up for good: nothing more is fetched until the button is pressed.
    playFor(2);
    settle(1.5);
    EXPECT_EQ(attempts.load(), 1 + VideoDetailViewController::kMaxLoadRestarts);
    EXPECT_FALSE(page->playButton()->hidden);
}

// More failures in a row than the restarts allow, each further into the
// video than the one before, and then the whole video: the page goes on.
TEST_F(StallingStreamTest, AStreamThatGetsFurtherAtEachFailureKeepsBeingRestartedUntilItPlays) {
    // One more failure in a row than kMaxLoadRestarts allows after the first attempt.
    constexpr int kFailing = 2 + VideoDetailViewController::kMaxLoadRestarts;
    auto page = playStalling("full-match.mp4", [this](int attempt) {
        // Attempt a holds at size·(a+1)/(kFailing+1), so each attempt gets further; attempt
        // kFailing sends the whole file. With kFailing = 4, the holds fall at 1/5, 2/5, 3/5 and
        // 4/5 of the file.
        return attempt < kFailing ? clip.size() * (attempt + 1) / (kFailing + 1) : clip.size();
    });
    auto player = page->videoPlayer();
    ASSERT_TRUE(playUntil([&] {
        // Done when the complete attempt has started and playback is within a second of the end.
        return attempts > kFailing && player->duration() > 0 && player->currentPlaybackTime() >= player->duration() - 1;
    }));
    EXPECT_EQ(attempts.load(), kFailing + 1);
    EXPECT_TRUE(page->playButton()->hidden);
    EXPECT_TRUE(page->loadingView()->hidden);
}

// A failure while playing an address the page did not read has nothing to
// restart; one in the player's own full screen leaves the full screen.
TEST_F(VideoPageTest, ALoadFailureWithoutThePagesAddressRestartsNothingAndOneInTheOwnFullScreenLeavesIt) {
    // A text body with a video content type, so the player fails to load it.
    origin.on("GET", "/media/broken.mp4", testsupport::ScriptedResponse::text("<html>not a video</html>", "video/mp4"));
    const std::string broken = origin.url("/media/broken.mp4");
    // Opened with no page address, so playUrl stays empty and the failing address is not the
    // page's own.
    auto page = open(8, 0, "1", "");
    settle();
    ASSERT_TRUE(page->playUrl.empty());
    page->mediaPlayWithUrl(broken);
    auto player = page->videoPlayer();
    ASSERT_TRUE(waitFor([&] { return player->error().has_value(); }));
    settle();
    EXPECT_EQ(page->videoPlayer(), player);
    // The failure does not restart anything: same player, same address.
    EXPECT_EQ(player->contentURL(), broken) << "nothing restarted";

    // Now the failing address is the page's, so a failure schedules a restart that replaces the
    // player.
    page->playUrl = broken;
    page->mediaPlayWithUrl(broken);
    ASSERT_TRUE(player->view()->subviews().front()->tapGesture(2));
    ASSERT_TRUE(player->isVideoFullscreen());
    // The replacement happens while the old player is in its own full screen. The old player
    // leaves full screen and the status bar shows again.
    ASSERT_TRUE(waitFor([&] { return page->videoPlayer() != player; }));
    EXPECT_FALSE(player->isVideoFullscreen());
    EXPECT_FALSE(platform::ui::Application::shared().statusBarHidden.get());
}

TEST_F(VideoPageTest, AnInterruptionRemovesThePlayersView) {
    auto page = open(8);
    ASSERT_TRUE(waitUntilPlaying(page));
    // An interruption removes the player's view from the page but keeps the player, without
    // playing it again.
    platform::media::MoviePlayerTesting::interrupt(*page->videoPlayer());
    settle();
    EXPECT_FALSE(page->videoPlayer()->view()->superview());
    EXPECT_TRUE(page->videoPlayer()) << "not resumed, not released";
}

TEST_F(VideoPageTest, TheTickerActionIsRegisteredAndSwitchedOffWhenThePageIsLeft) {
    auto page = open(8);
    bool found = false;
    // The page registers its "CommentIlandMove" action with the shared engine, with a timer of
    // 120, and marks it valid.
    for (auto& a : GameEngine::sharedEngine().actions()) {
        if (a->name != "CommentIlandMove") continue;
        found = true;
        EXPECT_EQ(a->timer, 120);
        EXPECT_TRUE(a->isValid);
    }
    EXPECT_TRUE(found);
    // After dismiss, every action of that name is marked not valid rather than removed.
    page->dismiss();
    for (auto& a : GameEngine::sharedEngine().actions())
        if (a->name == "CommentIlandMove") {
            EXPECT_FALSE(a->isValid);
        }
}

}  // namespace
}  // namespace playbacktest
