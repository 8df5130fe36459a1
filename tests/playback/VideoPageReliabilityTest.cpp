#include <chrono>

#include "platform/net/HttpServer.hpp"
#include "tests/playback/VideoPageFixture.hpp"

namespace playbacktest {
namespace {

// Opening and leaving many pages in one process leaves nothing running
// behind: no page, player, reader thread, server, socket or open file.
TEST_F(VideoPageTest, OpeningAndLeavingAHundredPagesLeavesNothingBehind) {
    storeHlsDownload("1", "final-quarter");
    auto openAndLeave = [&](int i) {
        auto page = open(8);
        EXPECT_TRUE(page->httpServer() && page->httpServer()->isRunning());
        // Half play first; the others are left while the page or the media still loads.
        if (i % 2 == 0) {
            EXPECT_TRUE(waitUntilPlaying(page)) << i;
        }
        std::weak_ptr<VideoDetailViewController> weak = page;
        page->dismissBtn()->tap();
        page.reset();
        RunLoop::main().advance(platform::ui::kTransitionDuration);
        EXPECT_TRUE(weak.expired()) << i;
    };
    // The first page warms up what lives for the whole process (the HTTP
    // client's thread, the ticker, the database).
    openAndLeave(0);
    settle(0.2);
    const auto files = openFiles(origin.port());
    const auto threads = procEntries("/proc/self/task");
    for (int i = 1; i <= 100; ++i) openAndLeave(i);
    ASSERT_TRUE(waitFor([&] { return MoviePlayer::readerThreadCount() == 0; }));
    settle(0.2);
    EXPECT_EQ(MoviePlayer::liveCount(), 0u);
    EXPECT_TRUE(platform::HttpServer::announcedServices().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(procEntries("/proc/self/task"), threads);
    // No file, pipe or socket of a page outlives it: the pages' servers and
    // their players' connections close (both ends are in this process, so
    // wait for them to be gone).
    EXPECT_TRUE(waitFor([&] { return openFiles(origin.port()).sockets <= files.sockets; }))
        << "sockets before: " << files.sockets << ", after: " << openFiles(origin.port()).sockets;
    const auto after = openFiles(origin.port());
    EXPECT_EQ(after.others, files.others);
    // The shared HTTP client keeps connections to the origin for reuse, as
    // many as a busy moment needed and never one for each page: a page
    // that left one behind would leave a hundred. The origin's own ends
    // are the test's, not the app's.
    EXPECT_LT(after.toOrigin, files.toOrigin + 100) << "connections to the origin before: " << files.toOrigin;
}

TEST_F(VideoPageTest, APageWhoseWebPageNeverLoadsIsLeftAtOnce) {
    auto slow = testsupport::ScriptedResponse::text(videoPage(""), "text/html");
    slow.delaySeconds = 30;
    origin.on("GET", "/pages/slow.html", slow);
    auto page = open(8, 0, "1", "/pages/slow.html");
    ASSERT_TRUE(waitFor([&] { return !origin.requestsTo("/pages/slow.html").empty(); }));
    EXPECT_TRUE(page->webview()->isLoading());
    EXPECT_FALSE(page->videoPlayer());
    std::weak_ptr<VideoDetailViewController> weak = page;
    auto started = std::chrono::steady_clock::now();
    page->dismissBtn()->tap();
    page.reset();
    RunLoop::main().advance(platform::ui::kTransitionDuration);
    settle();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace playbacktest
