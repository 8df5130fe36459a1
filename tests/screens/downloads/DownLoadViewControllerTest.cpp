/*
 * Tests the downloads list page against a real download manager, database and folder from
 * DownloadManagerTest, with an API origin for playlists and a media origin that can stall
 * part-way. Each test inserts records with add(), opens the page through PageHost, and checks rows
 * by video id: the button title, the ring's value and look, and what taps, swipes, refreshes and
 * notifications do. Ring values come from stored percentages when the page lists records, and from
 * the manager's progress notifications while work runs. Pausing writes the ring's value back into
 * the record.
 */
#include <gtest/gtest.h>

#include "core/util/ColorExtensions.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "tests/support/SnapshotPixels.hpp"
#include "tests/downloads/DownloadManagerFixture.hpp"
#include "tests/screens/downloads/DownloadsPageFixture.hpp"

namespace downloadspage {
namespace {

namespace fs = std::filesystem;
using downloadtest::Mode;
using platform::ui::SwipeCellState;

// The page over a real manager, database and folder, with an API origin
// for the playlist action and a media origin that can stall.
class DownloadsPageTest : public downloadtest::DownloadManagerTest {
protected:
    // Derives the title, thumbnail URL and tags from the id so that assertions can predict them.
    // The download URL defaults to the media origin's /media/<id>. A failed insert ends only this
    // helper.
    void add(const std::string& id, std::int32_t type, std::int32_t status, float percent = 0,
             const std::string& url = "") {
        DownloadModel m;
        m.setVideo_id(id);
        m.setTitle("title " + id);
        m.setPreview_url("http://127.0.0.1:1/thumb-" + id + ".png");
        m.setTags("tags " + id);
        m.setDownload_url(url.empty() ? media.url("/media/" + id) : url);
        m.setType(type);
        m.setStatus(status);
        m.setDownloadPersent(percent);
        ASSERT_TRUE(db().insertDataForModel(m));
    }
    // Listing restarts downloading and paused records: their playlist
    // requests stay unanswered for the test's length.
    void holdPlaylists() { answerPlaylist({{"status", "200"}, {"data", nlohmann::json::array()}}, 30); }
    // Looks the row up again on every poll, since a reload can replace its cell. A missing row
    // counts as not reached.
    bool waitForRing(const std::string& id, float atLeast) {
        return waitFor([&] {
            auto cell = host.row(id);
            return cell && cell->progressView()->progress() >= atLeast;
        });
    }

    PageHost host;
};

TEST_F(DownloadsPageTest, EachStatusShowsItsTitleRingAndButton) {
    holdPlaylists();
    struct Case {
        std::string id;
        std::int32_t status;
        float stored;
        std::string title;
        bool hidden;
        float ring;
    };
    // The failed record stores 0.6 but shows an empty ring with a retry button. Only the finished
    // row hides its button and ring.
    const std::vector<Case> cases{
        {"downloading", DownloadStatusDownloading, 0.4f, "暂停", false, 0.4f},
        {"paused", DownloadStatusPaused, 0.3f, "开始", false, 0.3f},
        {"finished", DownloadStatusFinished, 1.0f, "", true, 1.0f},
        {"failed", DownloadStatusFailed, 0.6f, "重试", false, 0.0f},
        // Its playlist request failed earlier: no work, so it offers a retry.
        {"queued", DownloadStatusQueued, 0.0f, "重试", false, 0.0f},
    };
    for (auto& c : cases) add(c.id, DownloadTypeHLS, c.status, c.stored);
    host.open();
    ASSERT_EQ(host.rowCount(), long(cases.size()));
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto cell = host.row(c.id);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->startButton()->currentTitle(), c.title);
        EXPECT_EQ(cell->startButton()->hidden, c.hidden);
        EXPECT_EQ(cell->progressView()->hidden, c.hidden);
        EXPECT_FLOAT_EQ(cell->progressView()->progress(), c.ring);
        EXPECT_EQ(cell->titleLabel()->text, "title " + c.id);
        EXPECT_EQ(cell->iconImage()->imageURL(), "http://127.0.0.1:1/thumb-" + c.id + ".png");
        EXPECT_EQ(cell->iconImage()->image, platform::ui::Image::named(DownloadCell::kPlaceholderImage));
        EXPECT_EQ(cell->progressView()->trackTintColor, platform::ui::Color::black());
        EXPECT_EQ(cell->progressView()->progressTintColor, platform::ui::Color::white());
        EXPECT_FLOAT_EQ(cell->progressView()->thicknessRatio, 0.15f);
        EXPECT_EQ(host.page->tableView()->rectForRow({0, host.rowOf(c.id)}).height, 80);
    }
    // The snapshot draws the button's title inside its ring, readable over
    // the row's white.
    ASSERT_FALSE(platform::ui::ScreenSnapshot::write(home / "rows.png"));
    auto png = testsupport::SnapshotPixels::read(home / "rows.png");
    auto dark = [](std::uint32_t c) { return testsupport::SnapshotPixels::brightness(c) < 0.5; };
    int checked = 0;
    // Needs more than 5 dark pixels in a 24×12 box at each visible ring's centre. Rings hidden or
    // outside the image are skipped, and checked > 0 makes sure at least one was measured.
    for (auto& c : cases) {
        auto ring = host.row(c.id)->progressView();
        auto r = ring->convertRect(ring->bounds(), nullptr);
        if (c.hidden || r.maxY() > png.height) continue;
        EXPECT_GT(png.count(int(r.midX()) - 12, int(r.midY()) - 6, 24, 12, dark), 5) << c.id;
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // A finished row's button does nothing, even when pressed.
    host.row("finished")->download(*host.row("finished")->startButton());
    EXPECT_EQ(record("finished")->status(), DownloadStatusFinished);
}

TEST_F(DownloadsPageTest, TheListIsReadAgainAtEveryAppearanceAndOnPullToRefresh) {
    add("a", DownloadTypeHLS, DownloadStatusFinished);
    host.open();
    EXPECT_EQ(host.rowCount(), 1);
    EXPECT_TRUE(host.page->tableView()->tableFooterView());  // no separators below the last row
    EXPECT_FALSE(host.page->tableView()->drawsSeparatorsBelowLastRow());

    // reappear() reads the records again. A pull then reads them once more, and the control stops
    // refreshing when the pull ends.
    add("b", DownloadTypeHLS, DownloadStatusFinished);
    host.reappear();
    EXPECT_EQ(host.rowCount(), 2);

    add("c", DownloadTypeHLS, DownloadStatusFinished);
    auto refresh = host.page->refreshControl();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->superview(), host.page->tableView());
    EXPECT_TRUE(refresh->pull());
    EXPECT_EQ(host.rowCount(), 3);
    EXPECT_FALSE(refresh->isRefreshing());
    // Calling addRefresh a second time keeps the existing control.
    host.page->addRefresh();  // one control only
    EXPECT_EQ(host.page->refreshControl(), refresh);

    // The status-bar flag switches the table's scrollsToTop.
    host.page->setStatusBarClickEvent(false);
    EXPECT_FALSE(host.page->tableView()->scrollsToTop);
    host.page->setStatusBarClickEvent(true);
    EXPECT_TRUE(host.page->tableView()->scrollsToTop);
}

TEST_F(DownloadsPageTest, AQueuedDownloadWhosePlaylistFailedIsRetriedAndItsRowFinishesThroughTheNotification) {
    add("h", DownloadTypeHLS, DownloadStatusQueued, 0, "http://127.0.0.1:1/h.m3u8");
    // With the playlist answered by a 500, the queued task is dropped, so the row offers a retry.
    api.on("GET", "/index.php", testsupport::ScriptedResponse::json("{}", 500));
    manager().addTaskWithVideoId("h");
    ASSERT_TRUE(waitFor([&] { return !manager().taskWithVideoId("h"); }));
    host.open();
    EXPECT_EQ(host.title("h"), "重试");

    serveHls("h", 3);
    ASSERT_TRUE(host.row("h")->startButton()->tap());
    // The button changes to pause as soon as it is tapped, before the playlist reply comes.
    EXPECT_EQ(host.title("h"), "暂停");  // at once, while the playlist is asked for
    ASSERT_TRUE(waitForEnds(1));
    auto cell = host.row("h");
    EXPECT_EQ(cell->startButton()->currentTitle(), "");
    EXPECT_TRUE(cell->startButton()->hidden);
    EXPECT_TRUE(cell->progressView()->hidden);
    EXPECT_EQ(cell->model()->status(), DownloadStatusFinished);
    // The ring followed the segments, animated.
    std::vector<platform::ui::CircularProgressView::Change> expected{
        {1.0f / 3, true}, {2.0f / 3, true}, {1.0f, true}};
    auto& changes = cell->progressView()->changes();
    ASSERT_GE(changes.size(), expected.size());
    EXPECT_EQ(std::vector(changes.end() - 3, changes.end()), expected);
}

TEST_F(DownloadsPageTest, PausingAnHlsRowStoresTheRingsValueAndTheReopenedPageOffersStart) {
    auto bodies = serveHls("h", 3);
    // Segment 1 stalls, so the ring stops at 1/3, after segment 0.
    serveSegment("h", 1, bodies[1], Mode::Stall, 1000);
    add("h", DownloadTypeHLS, DownloadStatusQueued, 0, media.url("/h.m3u8"));
    manager().addTaskWithVideoId("h");
    host.open();
    ASSERT_TRUE(waitForRing("h", 1.0f / 3));
    EXPECT_TRUE(host.row("h")->progressView()->lastChangeAnimated());
    EXPECT_EQ(host.title("h"), "暂停");

    ASSERT_TRUE(host.row("h")->startButton()->tap());
    EXPECT_EQ(host.title("h"), "开始");
    EXPECT_EQ(record("h")->status(), DownloadStatusPaused);
    // Pausing stores the ring's 1/3 in the record.
    EXPECT_FLOAT_EQ(record("h")->downloadPersent(), 1.0f / 3);

    host.reappear();  // the paused task stays: nothing restarts it
    EXPECT_EQ(host.title("h"), "开始");
    EXPECT_FLOAT_EQ(host.row("h")->progressView()->progress(), 1.0f / 3);
    EXPECT_EQ(record("h")->status(), DownloadStatusPaused);
}

TEST_F(DownloadsPageTest, ASingleFileRowFollowsTheBytesOfEveryRunAndPauseStoresThem) {
    // An earlier run left 100 KiB of the 200 KiB file. The server stalls after sending 50 KiB of
    // the resumed transfer, so (100 + 50) / 200 gives a ring of 0.75, never counted from zero.
    const std::size_t size = 200 * 1024;
    auto body = downloadtest::bytesOf(size, 7);
    downloadtest::Route route;
    route.body = body;
    route.mode = Mode::Stall;
    route.stallAfter = 50 * 1024;
    route.headers = {{"X-Filesize", std::to_string(size)}};
    media.route("/media/f", route);
    add("f", DownloadTypeFile, DownloadStatusDownloading);
    // An earlier run, interrupted after half the file.
    auto target = layout("f", DownloadTypeFile);
    fs::create_directories(partial(target).parent_path());
    ASSERT_TRUE(platform::files::writeAtomically(partial(target), body.substr(0, size / 2)));

    host.open();  // listing resumes it
    ASSERT_TRUE(manager().getOperationWithVideoId("f"));
    EXPECT_EQ(host.title("f"), "暂停");
    ASSERT_TRUE(waitForRing("f", 0.75f));
    auto& changes = host.row("f")->progressView()->changes();
    EXPECT_TRUE(changes.back().animated);
    EXPECT_GE(changes.back().progress, 0.5f);  // never counted from zero
    EXPECT_FLOAT_EQ(host.row("f")->progressView()->progress(), 0.75f);

    ASSERT_TRUE(host.row("f")->startButton()->tap());
    EXPECT_EQ(host.title("f"), "开始");
    EXPECT_EQ(record("f")->status(), DownloadStatusPaused);
    EXPECT_FLOAT_EQ(record("f")->downloadPersent(), 0.75f);
}

TEST_F(DownloadsPageTest, DeletingARunningHlsDownloadStopsItAndLeavesNothingBehind) {
    auto bodies = serveHls("h", 3);
    serveSegment("h", 1, bodies[1], Mode::Stall, 1000);
    add("keep", DownloadTypeHLS, DownloadStatusFinished);
    add("h", DownloadTypeHLS, DownloadStatusQueued, 0, media.url("/h.m3u8"));
    manager().addTaskWithVideoId("h");
    host.open();
    ASSERT_TRUE(waitForRing("h", 1.0f / 3));
    // Waits until the stalled segment has partial bytes on disk, so the delete has files to
    // remove.
    ASSERT_TRUE(waitFor([&] { return downloadtest::sizeOf(partial(segment("h", 1))) > 0; }));
    ASSERT_TRUE(fs::exists(layout("h", DownloadTypeHLS)));

    auto cell = host.row("h");
    ASSERT_EQ(cell->rightUtilityButtons().size(), 1u);
    auto button = cell->rightUtilityButtons()[0];
    EXPECT_EQ(button->currentTitle(), "Delete");
    EXPECT_EQ(button->backgroundColor, ColorExtensions::colorWithHexString("ef0d00"));
    EXPECT_EQ(button->frame().width, 70);
    // The row has no left-hand buttons, so only a right swipe opens the red 70-point Delete
    // button.
    EXPECT_FALSE(cell->swipeTo(SwipeCellState::Left));  // only the right-hand buttons
    ASSERT_TRUE(cell->swipeTo(SwipeCellState::Right));
    ASSERT_TRUE(cell->pressRightUtilityButton(0));

    EXPECT_TRUE(cell->isUtilityButtonsHidden());
    EXPECT_EQ(host.rowCount(), 1);
    EXPECT_EQ(host.rowOf("h"), -1);
    // "h" was listed after "keep", so row {0, 1} is the one deleted. The task, the record, the
    // folder and every partial segment go with it.
    EXPECT_EQ(host.page->tableView()->lastUpdate().deletedRows, (std::vector<platform::ui::IndexPath>{{0, 1}}));
    EXPECT_FALSE(manager().taskWithVideoId("h"));
    EXPECT_FALSE(db().isExistDataForVideoId("h"));
    EXPECT_FALSE(fs::exists(layout("h", DownloadTypeHLS)));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(partial(segment("h", i)))) << i;
    auto toast = platform::ui::Toast::latest();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->detailsLabelText, "删除成功");
    EXPECT_DOUBLE_EQ(toast->hideDelay(), 1.0);
    EXPECT_EQ(toast->hostView(), host.pager->view());

    // What the stalled transfer still sends writes nothing.
    media.release();
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    manager().waitForBackgroundWork();
    EXPECT_FALSE(fs::exists(layout("h", DownloadTypeHLS)));
    EXPECT_FALSE(fs::exists(partial(segment("h", 1))));
    EXPECT_TRUE(db().isExistDataForVideoId("keep"));
}

TEST_F(DownloadsPageTest, DeleteRemovesTheRowOfItsOwnVideoWhenTheListHasMoved) {
    for (auto id : {"a", "b", "c"}) add(id, DownloadTypeHLS, DownloadStatusFinished);
    host.open();
    auto rowOfB = host.row("b");
    ASSERT_TRUE(rowOfB);
    // "a" goes elsewhere and the list is read again: "b" moves up a row
    // while its cell still shows it.
    manager().cancelTaskWithVideoId("a");
    host.page->refreshViewController();
    ASSERT_TRUE(rowOfB->swipeTo(SwipeCellState::Right));
    ASSERT_TRUE(rowOfB->pressRightUtilityButton(0));
    ASSERT_EQ(host.page->downloadTasks().size(), 1u);
    EXPECT_EQ(host.page->downloadTasks()[0]->video_id(), "c");
    EXPECT_EQ(host.rowCount(), 1);
    EXPECT_FALSE(db().isExistDataForVideoId("b"));
    EXPECT_TRUE(db().isExistDataForVideoId("c"));
}

TEST_F(DownloadsPageTest, ATapOpensTheOfflineVideoPageOnlyWhenTheStoredDownloadIsFinished) {
    holdPlaylists();
    add("downloading", DownloadTypeHLS, DownloadStatusDownloading);
    add("paused", DownloadTypeHLS, DownloadStatusPaused);
    add("failed", DownloadTypeHLS, DownloadStatusFailed);
    add("done", DownloadTypeFile, DownloadStatusFinished);
    host.open();
    // A tap on the finished row pushes the offline video page with playType 1. Taps on the other
    // rows push nothing and leave no row selected.
    ASSERT_TRUE(host.page->tableView()->tapRow({0, host.rowOf("done")}));
    ASSERT_TRUE(host.pushedVideoPage());
    EXPECT_EQ(host.pushedVideoPage()->playType, 1);
    host.navigation->popViewController(false);

    for (auto id : {"downloading", "paused", "failed"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(host.page->tableView()->tapRow({0, host.rowOf(id)}));
        EXPECT_FALSE(host.pushedVideoPage());
        EXPECT_FALSE(host.page->tableView()->indexPathForSelectedRow());
    }

    // The stored record decides: a row listed as paused whose download
    // has finished since opens.
    auto fresh = record("paused");
    fresh->setStatus(DownloadStatusFinished);
    ASSERT_TRUE(db().updateDataForModel(*fresh));
    ASSERT_TRUE(host.page->tableView()->tapRow({0, host.rowOf("paused")}));
    auto page = host.pushedVideoPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "paused");
    EXPECT_EQ(page->match_id, "");
    EXPECT_EQ(page->type, 8);
    EXPECT_EQ(page->playType, 1);
    EXPECT_EQ(page->video_url, "");
    EXPECT_EQ(page->preview_url, "http://127.0.0.1:1/thumb-paused.png");
    EXPECT_EQ(page->text, "title paused");
    EXPECT_EQ(page->tags, "tags paused");
    EXPECT_TRUE(page->viewController()->hidesBottomBarWhenPushed);
    EXPECT_FALSE(host.page->tableView()->indexPathForSelectedRow());
}

TEST_F(DownloadsPageTest, NotificationsForAnotherVideoLeaveARowAlone) {
    holdPlaylists();
    add("mine", DownloadTypeHLS, DownloadStatusDownloading, 0.25f);
    host.open();
    auto cell = host.row("mine");
    auto before = cell->progressView()->changes().size();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Progress and end notifications for another id, and an end notification with no info, add no
    // ring change and leave the pause button as it was.
    center.post(VideoDownloadManager::kProgressNotification, nullptr, {{"video_id", "other"}, {"percentDone", 0.9}});
    center.post(VideoDownloadManager::kEndNotification, nullptr, {{"video_id", "other"}, {"status", "success"}});
    center.post(VideoDownloadManager::kEndNotification, nullptr, {{"video_id", "other"}, {"status", "faild"}});
    center.post(VideoDownloadManager::kEndNotification, nullptr, {});
    EXPECT_EQ(cell->progressView()->changes().size(), before);
    EXPECT_EQ(cell->startButton()->currentTitle(), "暂停");
    EXPECT_FALSE(cell->startButton()->hidden);

    // Its own: the ring moves, a failure offers a retry and keeps the ring.
    center.post(VideoDownloadManager::kProgressNotification, nullptr, {{"video_id", "mine"}, {"percentDone", 0.5}});
    EXPECT_FLOAT_EQ(cell->progressView()->progress(), 0.5f);
    // This file's failure status is spelled "faild". The failure offers a retry but keeps the 0.5
    // ring, whereas a failed record that is listed shows an empty ring.
    center.post(VideoDownloadManager::kEndNotification, nullptr, {{"video_id", "mine"}, {"status", "faild"}});
    EXPECT_EQ(cell->startButton()->currentTitle(), "重试");
    EXPECT_FLOAT_EQ(cell->progressView()->progress(), 0.5f);
}

TEST_F(DownloadsPageTest, AReusedOrDestroyedRowIsNeverWrittenByItsEarlierDownload) {
    const std::size_t size = 100 * 1024;
    // Each download stalls after its given share of a 100 KiB file: 3/4, 1/4 and 1/2.
    auto serve = [&](const std::string& id, std::size_t sendFirst) {
        downloadtest::Route route;
        route.body = downloadtest::bytesOf(size, 3);
        route.mode = Mode::Stall;
        route.stallAfter = sendFirst;
        route.headers = {{"X-Filesize", std::to_string(size)}};
        media.route("/media/" + id, route);
        add(id, DownloadTypeFile, DownloadStatusQueued);
        manager().addTaskWithVideoId(id);
    };
    serve("earlier", size * 3 / 4);
    serve("later", size / 4);
    serve("gone", size / 2);

    // The reused cell first shows "earlier", then shows "later" after prepareForReuse. The other
    // cell is released before any bytes arrive.
    auto reused = DownloadCell::create();
    reused->updateCellWithModel(record("earlier"));
    reused->prepareForReuse();
    reused->updateCellWithModel(record("later"));
    auto destroyed = DownloadCell::create();
    destroyed->updateCellWithModel(record("gone"));
    destroyed.reset();

    // Waits until all three transfers have read bytes, so the progress of each has been reported.
    ASSERT_TRUE(waitFor([&] {
        for (auto id : {"earlier", "later", "gone"})
            if (manager().getOperationWithVideoId(id)->totalBytesRead() == 0) return false;
        return true;
    }));
    // The reused cell shows only the 0.25 of "later" and never took the 0.75 of "earlier".
    EXPECT_FLOAT_EQ(reused->progressView()->progress(), 0.25f);
    for (auto& change : reused->progressView()->changes()) EXPECT_NE(change.progress, 0.75f);
}

}  // namespace
}  // namespace downloadspage
