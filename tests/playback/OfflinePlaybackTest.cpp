#include "platform/net/Reachability.hpp"
#include "playback/LocalPlaylistURL.hpp"
#include "tests/playback/VideoPageFixture.hpp"

namespace playbacktest {
namespace {

// An offline page plays its download through its own server and reads
// nothing from anywhere else, whatever the stored playlist names (one kept
// by an earlier version named the server's addresses as they came).
TEST_F(VideoPageTest, AnOfflineHlsPageReadsOnlyFromItsOwnServer) {
    testsupport::ScriptedOrigin elsewhere;
    for (int i = 0; i < 4; ++i) {
        std::string name = std::to_string(i) + ".ts";
        elsewhere.serveBytes("/" + name, platform::files::readAll(kMedia / "derby-highlights" / name).value_or(""),
                             "video/mp2t");
    }
    storeHlsDownload("78", "derby-highlights");
    fs::path playlist = VideoCacheLayout::root() / VideoCacheLayout::name("78") / "index.m3u8";
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:2.000000,\n0.ts\n";
    for (int i = 1; i < 4; ++i) text += "#EXTINF:2.000000,\n" + elsewhere.url("/" + std::to_string(i) + ".ts") + "\n";
    ASSERT_TRUE(platform::files::writeAtomically(playlist, text + "#EXT-X-ENDLIST\n"));

    auto page = open(8, 0, "78", "", 1);
    ASSERT_TRUE(page->httpServer());
    ASSERT_TRUE(page->videoPlayer());
    auto player = page->videoPlayer();
    EXPECT_EQ(player->allowedOrigin(), LocalPlaylistOrigin(page->httpServer()->listeningPort()));
    ASSERT_TRUE(waitFor([&] { return player->error().has_value(); }));
    settle(0.2);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
    EXPECT_NE(player->playbackState(), platform::media::MoviePlaybackStatePlaying);
    EXPECT_EQ(DatabaseManager::sharedDatabaseManager().getVideoPlayProgressWithVideoId("78"), 0.0f);

    // The same page online plays from wherever its web page points.
    page->playType = 0;
    page->mediaPlayWithUrl(origin.url("/media/goal-clip.mp4"));
    EXPECT_EQ(player->allowedOrigin(), "");
    ASSERT_TRUE(waitUntilPlaying(page));
}

// With the phone's network off an offline page still plays from its own
// server, while an online address fails at once with the phone's
// not-connected error and the server is asked nothing at all.
TEST_F(VideoPageTest, WithTheNetworkOffAnOfflinePagePlaysAndAnOnlineAddressFailsAtOnce) {
    storeHlsDownload("78", "derby-highlights");
    platform::Reachability::shared().setStatus(platform::Reachability::NotReachable);
    const auto asked = origin.requestCount();

    auto page = open(8, 0, "78", "", 1);
    ASSERT_TRUE(page->httpServer());
    ASSERT_TRUE(waitUntilPlaying(page));

    page->playType = 0;
    page->mediaPlayWithUrl(origin.url("/media/goal-clip.mp4"));
    auto player = page->videoPlayer();
    ASSERT_TRUE(waitFor([&] { return player->error().has_value(); }));
    EXPECT_EQ(player->error()->description, "似乎已断开与互联网的连接。");
    settle(0.2);
    EXPECT_EQ(origin.requestCount(), asked) << "nothing reached the server, not even the page's reports";

    // Back on the network the same address plays.
    platform::Reachability::shared().setStatus(platform::Reachability::ReachableViaWiFi);
    page->mediaPlayWithUrl(origin.url("/media/goal-clip.mp4"));
    ASSERT_TRUE(waitUntilPlaying(page));
}

}  // namespace
}  // namespace playbacktest
