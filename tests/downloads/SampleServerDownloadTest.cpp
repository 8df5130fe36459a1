/*
 * Runs the download manager against a locally started sample server. It queues an mp4 and an HLS
 * stream, waits for both to end, then checks the stored records and the mp4's bytes and size. It
 * then serves the cache root from a local HttpServer and compares the HLS playlist and each
 * segment with the originals. The fixture points the API base URL at the sample server and fetches
 * originals over plain HTTP for comparison.
 */
#include <httplib.h>

#include <thread>

#include "platform/net/HttpServer.hpp"
#include "tests/downloads/DownloadManagerFixture.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace downloadtest {
namespace {

// Against the project's API server and its real media: an mp4 and an HLS
// stream end to end, and the HLS folder played back through the local server.
class SampleServerDownloadTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        ASSERT_EQ(server.start(), "");
        // The port is kept for fetch, which opens a fresh client on each call.
        port = server.port();
        env().apiBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        AppHomeTest::TearDown();
        server.stop();
    }
    std::string fetch(const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        auto res = client.Get(path);
        // A failed or non-200 fetch yields a marker text naming the path, so an equality check
        // against downloaded bytes fails and shows which path.
        return res && res->status == 200 ? res->body : "<failed " + path + ">";
    }
    void insert(const std::string& id, const std::string& url, std::int32_t type) {
        DownloadModel m;
        m.setVideo_id(id);
        m.setDownload_url(url);
        m.setType(type);
        DatabaseManager::sharedDatabaseManager().insertDataForModel(m);
    }
    // Counts end notifications posted so far, successful or not; the test waits for two, one per
    // queued download.
    std::size_t ended() { return platform::NotificationCenter::defaultCenter().countPosted(VideoDownloadManager::kEndNotification); }

    testsupport::RunningSampleServer server;
    int port = 0;
};

TEST_F(SampleServerDownloadTest, DownloadsAnMp4AndAnHlsStreamThatPlayBackFromTheLocalServer) {
    auto& manager = VideoDownloadManager::sharedManager();
    insert("101", server->baseUrl() + "media/goal-clip.mp4", DownloadTypeFile);
    insert("102", server->baseUrl() + "media/hls/derby-highlights/index.m3u8", DownloadTypeHLS);
    manager.addTaskWithVideoId("101");
    manager.addTaskWithVideoId("102");
    ASSERT_TRUE(waitFor([&] { return ended() == 2; }, 20));
    auto& db = DatabaseManager::sharedDatabaseManager();
    EXPECT_EQ(db.getRecordWithVideoId("101")->status(), DownloadStatusFinished);
    EXPECT_EQ(db.getRecordWithVideoId("102")->status(), DownloadStatusFinished);

    std::string mp4 = fetch("/media/goal-clip.mp4");
    EXPECT_EQ(sha256OfFile(VideoCacheLayout::path("101", DownloadTypeFile)), sha256(mp4));
    EXPECT_EQ(db.getRecordWithVideoId("101")->video_size(), std::int64_t(mp4.size()));

    platform::HttpServer local;
    local.setDocumentRoot(VideoCacheLayout::root());
    ASSERT_TRUE(local.start());
    httplib::Client player("127.0.0.1", local.listeningPort());
    std::string folder = "/" + VideoCacheLayout::name("102") + "/";
    auto playlist = player.Get(folder + "index.m3u8");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->body, fetch("/media/hls/derby-highlights/index.m3u8"));
    std::size_t segments = 0;  // the stream's segments, as its playlist names them
    // Counts lines ending in .ts, and ++at moves past each match. For example, a body holding
    // "0.ts\n1.ts\n" counts 2, and the segments are then requested by index as 0.ts and 1.ts.
    for (std::size_t at = 0; (at = playlist->body.find(".ts\n", at)) != std::string::npos; ++at) ++segments;
    ASSERT_GE(segments, 2u);
    for (std::size_t i = 0; i < segments; ++i) {
        auto seg = player.Get(folder + std::to_string(i) + ".ts");
        ASSERT_TRUE(seg);
        EXPECT_EQ(sha256(seg->body), sha256(fetch("/media/hls/derby-highlights/" + std::to_string(i) + ".ts"))) << i;
    }
    local.stop();
}

}  // namespace
}  // namespace downloadtest
