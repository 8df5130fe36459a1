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
    const auto files = openFiles();
    const auto threads = procEntries("/proc/self/task");
    for (int i = 1; i <= 100; ++i) openAndLeave(i);
    ASSERT_TRUE(waitFor([&] { return MoviePlayer::readerThreadCount() == 0; }));
    settle(0.2);
    EXPECT_EQ(MoviePlayer::liveCount(), 0u);
    EXPECT_TRUE(platform::HttpServer::announcedServices().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(procEntries("/proc/self/task"), threads);
    // No file, pipe or server socket is left open by a page. The shared
    // HTTP client keeps a few connections to the origin for reuse (each
    // page fetches its web page, comments and list at once: seen between
    // 13 and 27 over 300 pages, not growing); a leak would be one or more
    // per page, so an allowance well under 100 tells them apart.
    const auto after = openFiles();
    EXPECT_EQ(after.others, files.others);
    EXPECT_LE(after.sockets, files.sockets + 32) << "sockets before: " << files.sockets;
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
