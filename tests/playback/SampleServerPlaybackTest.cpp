#include <thread>

#include "core/net/APIClient.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "tests/playback/VideoPageFixture.hpp"
#include "tests/support/SnapshotPixels.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace playbacktest {
namespace {

// Against the project's API server and its real media: a video opened by
// its id plays what its web page names, and a downloaded HLS video plays
// offline once the server is gone.
class SampleServerPlaybackTest : public VideoPageTest {
protected:
    void SetUp() override {
        VideoPageTest::SetUp();
        ASSERT_EQ(server.start(), "");
        env().apiBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        stopServer();
        VideoPageTest::TearDown();
    }
    void stopServer() {
        server.stop();
    }

    // The page as a route opens it: the video's record by its id, then the page.
    std::shared_ptr<VideoDetailViewController> openVideo(const std::string& id) {
        nlohmann::json video;
        bool done = false;
        APIClient::sharedClient().GET(
            "index.php?c=zvnoFour&a=videoOne", {{"video_id", platform::Value(id)}},
            [&](const platform::RequestOperation&, const nlohmann::json& reply) {
                video = reply.value("data", nlohmann::json::object());
                done = true;
            },
            [&](const platform::RequestOperation&, const platform::Error&) { done = true; });
        if (!waitFor([&] { return done; }) || !video.is_object()) return nullptr;
        auto page = std::dynamic_pointer_cast<VideoDetailViewController>(
            Tools::setVideoPlayControllerWithVideoId(id, "", video.value("video_thumbimg", "")));
        if (!page) return nullptr;
        page->type = 8;
        page->video_url = video.value("video_url", "");
        page->text = video.value("video_title", "");
        page->tags = video.value("tags", "");
        nav->pushViewController(page, false);
        return page;
    }

    // A snapshot of the screen shows the picture in the page's player, not a
    // black box: the player's area is not one colour, and the colours of
    // the test pattern fill much of it (the page's buttons and comments lie over it).
    void expectPictureInPlayer(const std::shared_ptr<VideoDetailViewController>& page, const std::string& png) {
        using testsupport::SnapshotPixels;
        EXPECT_FALSE(platform::ui::ScreenSnapshot::write(home / png).has_value());
        auto view = page->videoPlayer()->view();
        const auto r = view->convertRect(view->bounds(), nullptr);
        const auto s = SnapshotPixels::read(home / png);
        const int x = int(r.x), y = int(r.y), w = int(r.width), h = int(r.height);
        EXPECT_TRUE(s.varies(x, y, w, h)) << png;
        EXPECT_GT(s.count(x, y, w, h, SnapshotPixels::colourful), w * h * 3 / 10) << png;
    }

    testsupport::RunningSampleServer server;
};

TEST_F(SampleServerPlaybackTest, AVideoOpenedByItsIdPlaysTheMp4OfItsWebPageWithItsRealDuration) {
    auto page = openVideo("101");
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->playUrl, server->baseUrl() + "media/goal-clip.mp4");
    EXPECT_EQ(page->videoPlayer()->contentURL(), page->playUrl);
    EXPECT_EQ(page->videoPlayer()->movieSourceType(), platform::media::MovieSourceTypeFile);
    EXPECT_DOUBLE_EQ(page->videoPlayer()->duration(), 5.0);
    expectPictureInPlayer(page, "mp4.png");

    // An HLS stream.
    nav->popToRootViewController(false);
    auto hls = openVideo("105");
    ASSERT_TRUE(hls);
    ASSERT_TRUE(waitUntilPlaying(hls));
    EXPECT_EQ(hls->playUrl, server->baseUrl() + "media/hls/final-quarter/index.m3u8");
    EXPECT_EQ(hls->videoPlayer()->movieSourceType(), platform::media::MovieSourceTypeStreaming);
    EXPECT_DOUBLE_EQ(hls->videoPlayer()->duration(), 6.0);
    expectPictureInPlayer(hls, "hls.png");
}

// Leaving the player's own full screen brings the picture back into the
// page's player area, in front of the area's black background.
TEST_F(SampleServerPlaybackTest, ThePictureShowsAgainAfterTheOwnFullScreen) {
    auto page = openVideo("101");
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntilPlaying(page));
    auto surface = page->videoPlayer()->view()->subviews().front();
    ASSERT_TRUE(surface->tapGesture(2));
    ASSERT_TRUE(page->videoPlayer()->isVideoFullscreen());
    ASSERT_TRUE(surface->tapGesture(2));
    ASSERT_FALSE(page->videoPlayer()->isVideoFullscreen());
    platform::RunLoop::main().advance(0.5);  // the animation back into the page
    ASSERT_TRUE(surface->tapGesture(1));     // the controls show
    expectPictureInPlayer(page, "after-full-screen.png");
}

TEST_F(SampleServerPlaybackTest, ADownloadedHlsVideoPlaysOfflineWithTheServerStopped) {
    DownloadModel record;
    record.setVideo_id("104");
    record.setDownload_url(server->baseUrl() + "media/hls/derby-highlights/index.m3u8");
    record.setType(DownloadTypeHLS);
    ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
    VideoDownloadManager::sharedManager().addTaskWithVideoId("104");
    ASSERT_TRUE(waitFor(
        [] { return platform::NotificationCenter::defaultCenter().countPosted(VideoDownloadManager::kEndNotification) > 0; },
        20));
    ASSERT_EQ(DatabaseManager::sharedDatabaseManager().getRecordWithVideoId("104")->status(), DownloadStatusFinished);
    stopServer();

    auto page = open(8, 0, "104", "", 1);
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->videoPlayer()->contentURL().rfind("http://localhost:", 0), 0u);
    EXPECT_DOUBLE_EQ(page->videoPlayer()->duration(), 8.0);
    expectPictureInPlayer(page, "offline.png");  // read from the page's own server
    for (int i = 0; i < 60 && page->videoPlayer()->playbackState() == platform::media::MoviePlaybackStatePlaying; ++i)
        playFor(0.5);
    EXPECT_DOUBLE_EQ(page->videoPlayer()->currentPlaybackTime(), 8.0);
}

}  // namespace
}  // namespace playbacktest
