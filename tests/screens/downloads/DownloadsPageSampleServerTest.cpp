/*
 * Runs the downloads page against a locally started API server that serves real media, with each
 * download going through the app's own database and download manager. `download` stores a record
 * the way the video page's button does and then starts its task by id. The single test then drives
 * the page hosted by `PageHost`: it pauses and resumes the HLS row, waits for both rows to finish,
 * deletes the mp4 row, and opens the HLS video from its cache. The server starts before the API
 * base URL is pointed at it, and it stops after the home is torn down.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/store/DatabaseManager.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/net/DownloadPartialData.hpp"
#include "tests/screens/downloads/DownloadsPageFixture.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace downloadspage {
namespace {

namespace fs = std::filesystem;

// The page against the project's API server and its real media.
class DownloadsPageSampleServerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // `start` returns an empty string on success, so any other text fails the setup before the
        // base URL is read.
        ASSERT_EQ(server.start(), "");
        env().apiBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        AppHomeTest::TearDown();
        server.stop();
    }
    // What the video page's download button stores and starts.
    void download(const std::string& id, const std::string& title, const std::string& media, std::int32_t type) {
        // The record is inserted before the task is added because `addTaskWithVideoId` gets only
        // the id.
        DownloadModel m;
        m.setVideo_id(id);
        m.setTitle(title);
        m.setPreview_url(server->baseUrl() + "img/thumb-" + id + ".png");
        m.setTags("集锦");
        m.setDownload_url(server->baseUrl() + media);
        m.setType(type);
        ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(m));
        VideoDownloadManager::sharedManager().addTaskWithVideoId(id);
    }
    // A row counts as finished only if it exists, both its button and its progress bar are hidden,
    // and the button has no title.
    bool finishedRow(const std::string& id) {
        auto cell = host.row(id);
        return cell && cell->startButton()->hidden && cell->progressView()->hidden &&
               cell->startButton()->currentTitle().empty();
    }

    testsupport::RunningSampleServer server;
    PageHost host;
};

TEST_F(DownloadsPageSampleServerTest, BothRowsFinishAfterAPauseAndResumeThenOneIsDeletedAndTheOtherOpensOffline) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    download("101", "国安3比1逆转申花 比埃拉传射建功", "media/goal-clip.mp4", DownloadTypeFile);
    download("104", "C罗点球绝杀 皇马惊险取胜", "media/hls/derby-highlights/index.m3u8", DownloadTypeHLS);
    host.open();
    ASSERT_EQ(host.rowCount(), 2);

    // The HLS download waits for its playlist: pause it there, reopen the
    // page (it stays paused), then resume it from its row.
    EXPECT_EQ(host.title("104"), "暂停");
    // Tapping while the button reads "暂停" pauses the task, and the paused status must reach the
    // database, not just the button.
    ASSERT_TRUE(host.row("104")->startButton()->tap());
    EXPECT_EQ(host.title("104"), "开始");
    EXPECT_EQ(db.getRecordWithVideoId("104")->status(), DownloadStatusPaused);
    // Hiding the page and showing it again must not restart a paused download.
    host.reappear();
    EXPECT_EQ(host.title("104"), "开始");
    ASSERT_TRUE(host.row("104")->startButton()->tap());
    EXPECT_EQ(host.title("104"), "暂停");

    // This polls for up to 30 units until both rows show the finished state described for
    // `finishedRow`.
    ASSERT_TRUE(waitFor([&] { return finishedRow("101") && finishedRow("104"); }, 30));
    EXPECT_EQ(db.getRecordWithVideoId("101")->status(), DownloadStatusFinished);
    EXPECT_EQ(db.getRecordWithVideoId("104")->status(), DownloadStatusFinished);
    // The HLS ring went through each of the stream's segments.
    std::size_t segments = 0;
    // Each `.ts` file in the HLS cache directory adds one, because a bool converts to 0 or 1.
    for (const auto& entry : fs::directory_iterator(VideoCacheLayout::path("104", DownloadTypeHLS)))
        segments += entry.path().extension() == ".ts";
    ASSERT_GE(segments, 2u);
    auto& changes = host.row("104")->progressView()->changes();
    // Each segment should add one progress change, so the last `segments` changes run from 1/n up
    // to 1. For example, with 4 segments and 6 changes, `changes[2]` must be 0.25.
    ASSERT_GE(changes.size(), segments);
    EXPECT_FLOAT_EQ(changes.back().progress, 1.0f);
    EXPECT_FLOAT_EQ(changes[changes.size() - segments].progress, 1.0f / static_cast<float>(segments));

    // Delete the mp4: row, file and record go.
    auto mp4 = VideoCacheLayout::path("101", DownloadTypeFile);
    ASSERT_TRUE(fs::exists(mp4));
    auto row = host.row("101");
    // The delete control is the first right utility button, and it can only be pressed once the
    // row is swiped open.
    ASSERT_TRUE(row->swipeTo(platform::ui::SwipeCellState::Right));
    ASSERT_TRUE(row->pressRightUtilityButton(0));
    EXPECT_EQ(host.rowCount(), 1);
    EXPECT_FALSE(fs::exists(mp4));
    EXPECT_FALSE(db.isExistDataForVideoId("101"));
    EXPECT_EQ(platform::ui::Toast::latest()->detailsLabelText, "删除成功");

    // Open the HLS video offline.
    ASSERT_TRUE(host.page->tableView()->tapRow({0, host.rowOf("104")}));
    auto page = host.pushedVideoPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "104");
    EXPECT_EQ(page->type, 8);
    EXPECT_EQ(page->playType, 1);
    // An empty `video_url` together with a playlist on disk means the page plays from the cache.
    EXPECT_EQ(page->video_url, "");
    EXPECT_EQ(page->text, "C罗点球绝杀 皇马惊险取胜");
    EXPECT_EQ(page->preview_url, server->baseUrl() + "img/thumb-104.png");
    EXPECT_TRUE(fs::exists(VideoCacheLayout::path("104", DownloadTypeHLS) / VideoCacheLayout::kPlaylistFileName));
}

}  // namespace
}  // namespace downloadspage
