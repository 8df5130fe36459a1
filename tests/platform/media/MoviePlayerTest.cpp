/*
 * Drives MoviePlayer end to end on sample media: local files by file URL and HLS folders served by
 * a ScriptedOrigin. The fixture subscribes to every player notification and records each one as
 * its name, plus the load or playback state number for the two state-change notifications, so
 * tests can compare exact sequences. Playback time moves only when the test advances the main
 * RunLoop clock. The play helper also waits for the reader's reports so the clock never outruns
 * what was read. TearDown drops the player and checks that no reader thread outlives it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/media/MoviePlayerTesting.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace platform::media;
using platform::RunLoop;

// The sample directory comes from a build-time definition, so the tests read real clips without
// network access.
const fs::path kMedia = fs::path(MATCHDAY_SAMPLE_DATA_DIR) / "media";

// Only absolute paths give a URL with the three slashes the player accepts. The relative file:
// form is one of the refused addresses below.
std::string fileUrl(const fs::path& path) { return "file://" + path.string(); }

// Serves a sample HLS folder under /hls/ and counts what was fetched.
void serveFolder(testsupport::ScriptedOrigin& origin, const std::string& name) {
    // Every file in the folder is served under /hls/ with its own name. A .m3u8 file gets the
    // playlist MIME type and anything else is treated as an MPEG transport stream.
    for (auto& entry : fs::directory_iterator(kMedia / name)) {
        auto bytes = platform::files::readAll(entry.path());
        // ASSERT_TRUE in a void helper returns only from serveFolder, and the calling test goes
        // on.
        ASSERT_TRUE(bytes);
        origin.serveBytes("/hls/" + entry.path().filename().string(), *bytes,
                          entry.path().extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }
}

// Fixture shared by every test here. It owns a fresh player per test and the record of
// notifications it posted.
class MoviePlayerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // All seven notification names share one observer, so events holds them in the order they
        // were posted.
        for (const char* name : {kLoadStateDidChangeNotification, kPlaybackStateDidChangeNotification,
                                 kPlaybackDidFinishNotification, kWillEnterFullscreenNotification,
                                 kDidEnterFullscreenNotification, kWillExitFullscreenNotification,
                                 kDidExitFullscreenNotification}) {
            platform::NotificationCenter::defaultCenter().addObserver(name, [this](const platform::Notification& n) {
                auto* p = static_cast<const MoviePlayer*>(n.sender);
                // For example, a playback change to state 1 is recorded as the notification name
                // followed by " 1". The constants below are built the same way.
                events.push_back(n.name + (n.name == kLoadStateDidChangeNotification
                                               ? " " + std::to_string(p->loadState())
                                           : n.name == kPlaybackStateDidChangeNotification
                                               ? " " + std::to_string(p->playbackState())
                                               : ""));
                // Senders are kept separately so a test can check who posted without parsing the
                // strings.
                senders.push_back(n.sender);
            });
        }
    }
    // Resetting the player before the count checks that destruction alone ends its reader thread.
    void TearDown() override {
        player.reset();
        EXPECT_EQ(MoviePlayer::readerThreadCount(), 0u);
        AppHomeTest::TearDown();
    }

    std::size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
    // Load state is a bit set; playable is any state with the playable bit on.
    bool playable() const { return player->loadState() & MovieLoadStatePlayable; }
    // Moves the clock in steps. Before each, waits for the reader's reports
    // to cover the step (or the data's end): the time never runs ahead of
    // what was read, and a busy machine may keep the reader behind.
    void play(double seconds) {
        // Steps by kTickInterval until the requested seconds are covered, so the total may exceed
        // them by up to one tick.
        for (double t = 0; t < seconds; t += MoviePlayer::kTickInterval) {
            // The target is one tick past the current time. The wait holds the clock until the
            // reader has buffered that far.
            const double next = player->currentPlaybackTime() + MoviePlayer::kTickInterval;
            waitFor([&] {
                // The wait also stops if playback left Playing or the reader reached the data's
                // end, so the last step near the end cannot hang.
                return player->playbackState() != MoviePlaybackStatePlaying ||
                       MoviePlayerTesting::readToEnd(*player) || player->playableDuration() >= next;
            });
            RunLoop::main().advance(MoviePlayer::kTickInterval);
        }
    }

    std::shared_ptr<MoviePlayer> player = MoviePlayer::create();
    std::vector<std::string> events;
    std::vector<const void*> senders;
};

// These match the strings the observer records for playback states 1 and 2 and load states 3 and
// 0.
const std::string kPlaying = std::string(kPlaybackStateDidChangeNotification) + " 1";
const std::string kPaused = std::string(kPlaybackStateDidChangeNotification) + " 2";
const std::string kPlayable = std::string(kLoadStateDidChangeNotification) + " 3";
const std::string kLoadFailed = std::string(kLoadStateDidChangeNotification) + " 0";

TEST_F(MoviePlayerTest, AFileOpensWithItsContainersDurationAndPlaysOnTheClockToItsEnd) {
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->prepareToPlay();
    // prepareToPlay posts nothing synchronously; both notifications arrive later on the run loop.
    EXPECT_TRUE(events.empty()) << "nothing is told inside the call";
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying && !events.empty(); }));
    EXPECT_DOUBLE_EQ(player->duration(), 5.0);
    EXPECT_EQ(events, (std::vector<std::string>{kPlayable, kPlaying}));
    for (auto* s : senders) EXPECT_EQ(s, player.get());

    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.0);
    // 1.5 s in ticks; the 0.3 s tolerance allows for the step rounding and reader waits.
    play(1.5);
    EXPECT_NEAR(player->currentPlaybackTime(), 1.5, 0.3);
    player->pause();
    double paused = player->currentPlaybackTime();
    // Two seconds of clock while paused must not move the position.
    RunLoop::main().advance(2);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), paused) << "time stands while paused";

    player->play();
    // About 3.5 s remain of 5 s, so five seconds of steps reach the end; play stops waiting once
    // the state leaves Playing.
    play(5);
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePaused);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), player->duration());
    EXPECT_EQ(count(kPlaybackDidFinishNotification), 1u);
    // One Playing from autoplay after opening and one from the explicit play after the pause.
    EXPECT_EQ(count(kPlaying), 2u);

    // Played again at the end: from the start.
    player->play();
    // The switch to Playing is visible synchronously even though its notification is posted later.
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePlaying);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.0);
}

TEST_F(MoviePlayerTest, PlayBeforeThePlayerIsReadyPlaysOnceItIsWithoutAutomaticStart) {
    // Autoplay is off and play comes before prepareToPlay, so only the remembered play request can
    // start playback once it is playable.
    player->shouldAutoplay = false;
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->play();
    ASSERT_TRUE(waitFor([&] { return playable(); }));
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePlaying);
}

TEST_F(MoviePlayerTest, PauseAfterAnInterruptionTellsPausedAndANegativeSeekStartsFromZero) {
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
    play(1.0);
    // The interruption is simulated through the testing hook. Advancing by zero then delivers its
    // queued notification before the events are cleared.
    MoviePlayerTesting::interrupt(*player);
    ASSERT_EQ(player->playbackState(), MoviePlaybackStateInterrupted);
    RunLoop::main().advance(0);
    events.clear();
    player->pause();
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePaused);
    // A zero advance flushes what pause posted, so exactly one Paused must be seen.
    RunLoop::main().advance(0);
    EXPECT_EQ(events, std::vector<std::string>{kPaused});

    // A negative seek is clamped to the start.
    player->setCurrentPlaybackTime(-3);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.0);
}

TEST_F(MoviePlayerTest, AnHlsStreamIsFetchedSegmentBySegmentAsItPlays) {
    testsupport::ScriptedOrigin origin;
    serveFolder(origin, "derby-highlights");
    player->shouldAutoplay = false;
    player->setContentURL(origin.url("/hls/index.m3u8"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return playable(); }));
    // 8.0 s is the playlist's total, reported before any segment has played.
    EXPECT_DOUBLE_EQ(player->duration(), 8.0);
    EXPECT_EQ(player->playbackState(), MoviePlaybackStateStopped) << "no autoplay";
    EXPECT_TRUE(origin.requestsTo("/hls/3.ts").empty()) << "the last segment waits until playback nears it";

    player->play();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
    // At most 60 half-second steps, 30 s of clock, well beyond the 8 s stream, so a stuck player
    // ends the loop rather than hanging.
    for (int i = 0; i < 60 && player->playbackState() == MoviePlaybackStatePlaying; ++i) play(0.5);
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePaused);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 8.0);
    // Each of the four segments must have been requested by the end.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(origin.requestsTo("/hls/" + std::to_string(i) + ".ts").empty()) << i;
}

TEST_F(MoviePlayerTest, SeekingMovesTheTimeAndReadingGoesOnFromThere) {
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
    // The seek is visible at once, before the reader has reached the new position.
    player->setCurrentPlaybackTime(3.25);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 3.25);
    // The reader has to pass 3.5 s before the clock is stepped from 3.25.
    ASSERT_TRUE(waitFor([&] { return player->playableDuration() > 3.5; }));
    play(1);
    EXPECT_NEAR(player->currentPlaybackTime(), 4.25, 0.3);
    // Seeks past the end clamp to the 5 s duration.
    player->setCurrentPlaybackTime(99);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 5.0) << "not past the end";
}

struct BadAddress {
    const char* name;
    std::string url;
};

// One player is reused for every case, so each round clears events and checks that the failure is
// reported exactly once.
TEST_F(MoviePlayerTest, ARealErrorPostsLoadStateUnknownOnceAndNothingElseFailsToLoad) {
    testsupport::ScriptedOrigin origin;
    origin.on("GET", "/page.html", testsupport::ScriptedResponse::text("<html>no media</html>", "text/html"));
    origin.on("GET", "/gone.mp4", testsupport::ScriptedResponse::text("missing", "text/plain", 404));
    std::vector<BadAddress> cases{
        {"missing file", fileUrl(home / "nothing.mp4")},
        {"not media", origin.url("/page.html")},
        {"http error", origin.url("/gone.mp4")},
        {"dead server", "http://127.0.0.1:" + std::to_string(testsupport::ScriptedOrigin::unusedPort()) + "/a.mp4"},
        {"other scheme", "ftp://127.0.0.1/a.mp4"},
        {"script", "javascript:alert(1)"},
        {"relative file", "file:a.mp4"},
    };
    for (auto& c : cases) {
        events.clear();
        player->setContentURL(c.url);
        player->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return count(kLoadFailed) > 0; })) << c.name;
        // Runs the loop 50 ms longer so any duplicate failure or finish notification would be
        // counted.
        RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(count(kLoadFailed), 1u) << c.name;
        // A failed load also posts the finish notification once.
        EXPECT_EQ(count(kPlaybackDidFinishNotification), 1u) << c.name;
        EXPECT_EQ(player->loadState(), MovieLoadStateUnknown) << c.name;
        EXPECT_TRUE(player->error()) << c.name;
        EXPECT_EQ(player->playbackState(), MoviePlaybackStateStopped) << c.name;
    }
}

TEST_F(MoviePlayerTest, LeavingAPlayerThatWaitsForASlowServerReturnsAtOnceAndTellsNothing) {
    testsupport::ScriptedOrigin origin;
    auto slow = testsupport::ScriptedResponse::text("", "video/mp4");
    // The reply is held for 20 s, so the reader is still blocked on it when the player is dropped.
    slow.delaySeconds = 20;
    origin.on("GET", "/slow.mp4", slow);
    player->setContentURL(origin.url("/slow.mp4"));
    player->prepareToPlay();
    // Waiting for the first request makes sure the reader thread is really waiting on the server.
    ASSERT_TRUE(waitFor([&] { return origin.requestCount() > 0; }));
    EXPECT_EQ(MoviePlayer::readerThreadCount(), 1u);
    auto started = std::chrono::steady_clock::now();
    player.reset();
    // Destroying the player must not wait for the 20 s reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(MoviePlayer::readerThreadCount(), 0u);
    // Runs the loop after the reset so any late report from the dead reader would show up in
    // events.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(events.empty());
}

TEST_F(MoviePlayerTest, ANewAddressDropsWhatTheOldReaderStillReports) {
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->prepareToPlay();
    // The second address replaces the first before the first can finish opening.
    player->setContentURL(fileUrl(kMedia / "dunk-mix.mp4"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return count(kPlayable) > 0; }));
    RunLoop::main().runUntil([] { return false; }, 0.05);
    // 3.0 s is the second clip's duration, so the first reader's results were dropped.
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    // Only the new reader's playable report counts; a second one would come from the old reader.
    EXPECT_EQ(count(kPlayable), 1u);
    EXPECT_EQ(MoviePlayer::contentURLHistory().size(), 2u);
}

TEST_F(MoviePlayerTest, StopClosesTheMediaAndPlayOpensItAgainFromTheStart) {
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
    play(1);
    player->stop();
    EXPECT_EQ(player->playbackState(), MoviePlaybackStateStopped);
    // Stop shuts the reader thread down synchronously and resets the time.
    EXPECT_EQ(MoviePlayer::readerThreadCount(), 0u);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.0);
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
}

TEST_F(MoviePlayerTest, AnInterruptionIsPostedAsStateThree) {
    player->setContentURL(fileUrl(kMedia / "dunk-mix.mp4"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
    RunLoop::main().runUntil([] { return false; }, 0.01);
    events.clear();
    MoviePlayerTesting::interrupt(*player);
    // The interruption's notification is never posted inside the call.
    EXPECT_TRUE(events.empty());
    RunLoop::main().runUntil([] { return false; }, 0.01);
    EXPECT_EQ(events, (std::vector<std::string>{std::string(kPlaybackStateDidChangeNotification) + " 3"}));
}

// Records the appearance calls of the page that holds the player's view.
class Page : public platform::ui::ViewController {
public:
    // Appearance calls in order, filled by the overrides below.
    std::vector<std::string> calls;
    void viewWillAppear(bool) override { calls.push_back("willAppear"); }
    void viewDidAppear(bool) override { calls.push_back("didAppear"); }
    void viewWillDisappear(bool) override { calls.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { calls.push_back("didDisappear"); }
};

// The page sits in a navigation controller in the key window so that full screen can cover it.
TEST_F(MoviePlayerTest, ThePlatformFullScreenCoversThePageBetweenItsNotifications) {
    auto page = std::make_shared<Page>();
    auto nav = platform::ui::NavigationController::withRoot(page);
    platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
    page->view()->addSubview(player->view());
    // Clears the calls made while the page was attached, so only full-screen transitions are
    // counted.
    page->calls.clear();
    std::vector<std::string> order;
    platform::NotificationCenter::defaultCenter().addObserver(kWillEnterFullscreenNotification,
                                                              [&](auto&) { order.push_back("willEnter"); });
    platform::NotificationCenter::defaultCenter().addObserver(kWillExitFullscreenNotification,
                                                              [&](auto&) { order.push_back("willExit"); });

    player->setFullscreen(true, true);
    // Entering full screen finishes on the run loop, not within setFullscreen.
    EXPECT_FALSE(player->isFullscreen()) << "not inside the call";
    RunLoop::main().runUntil([] { return false; }, 0.01);
    EXPECT_TRUE(player->isFullscreen());
    EXPECT_EQ(page->calls, (std::vector<std::string>{"willDisappear", "didDisappear"}));
    player->setFullscreen(false, true);
    RunLoop::main().runUntil([] { return false; }, 0.01);
    // Leaving full screen brings the page back, so the four calls form one disappear–appear pair.
    EXPECT_EQ(page->calls, (std::vector<std::string>{"willDisappear", "didDisappear", "willAppear", "didAppear"}));
    // Each will-notification fires once, in the enter-then-exit order.
    EXPECT_EQ(order, (std::vector<std::string>{"willEnter", "willExit"}));
    EXPECT_EQ(count(kDidEnterFullscreenNotification), 1u);
    EXPECT_EQ(count(kDidExitFullscreenNotification), 1u);
}

// A tap on the picture shows the player's own controls: play or pause and
// the position, in the outline and tappable; another tap hides them. With
// no controls (style none) a tap shows nothing.
TEST_F(MoviePlayerTest, ATapOnThePictureShowsControlsThatPauseAndPlay) {
    auto window = platform::ui::Window::make();
    auto screen = std::make_shared<platform::ui::ViewController>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // Gives the player's view a real size so the tap lands on its surface and the controls have
    // room to lay out.
    player->view()->setFrame({0, 0, 320, 187});
    screen->view()->addSubview(player->view());
    player->setContentURL(fileUrl(kMedia / "goal-clip.mp4"));
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
    play(1);

    auto& view = static_cast<MoviePlayerView&>(*player->view());
    auto outline = [] { return platform::ui::ScreenOutline::capture(); };
    EXPECT_EQ(outline().find("[pause]"), nullptr) << "hidden until the picture is tapped";
    ASSERT_TRUE(view.surface()->tapGesture(1));
    auto shown = outline();
    auto pause = shown.find("[pause]");
    ASSERT_NE(pause, nullptr) << shown.text();
    // The outline shows the position followed by " / 00:05", the 5 s duration.
    EXPECT_NE(shown.text().find(" / 00:05\"\n"), std::string::npos) << "the position and the duration: " << shown.text();
    // Tapping pause in the overlay changes the state at once, and the overlay then offers play.
    ASSERT_TRUE(std::static_pointer_cast<platform::ui::Button>(pause->view)->tap());
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePaused);
    auto paused = outline();
    ASSERT_NE(paused.find("[play]"), nullptr) << paused.text();
    ASSERT_TRUE(std::static_pointer_cast<platform::ui::Button>(paused.find("[play]")->view)->tap());
    EXPECT_EQ(player->playbackState(), MoviePlaybackStatePlaying);
    // A second tap on the picture hides the controls again.
    ASSERT_TRUE(view.surface()->tapGesture(1));
    EXPECT_FALSE(view.controlsShown());
    EXPECT_EQ(outline().find("[pause]"), nullptr);

    // With style none a tap leaves the controls hidden.
    player->setControlStyle(MovieControlStyleNone);
    view.surface()->tapGesture(1);
    EXPECT_FALSE(view.controlsShown());
}

}  // namespace
