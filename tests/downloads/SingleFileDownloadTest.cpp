/*
 * Exercises single-file downloads through the download manager against a scripted media route. The
 * tests cover finishing with the announced size, failing on a bad size header or a dropped
 * connection, pausing and resuming with a Range request, cancelling, refusing non-web URLs and not
 * starting a running task twice. Each test stores a record, starts it through the manager and
 * waits for end notifications. It then checks the record's status, the file at the layout path,
 * its partial companion and the Range headers the route saw.
 */
#include "tests/downloads/DownloadManagerFixture.hpp"

namespace downloadtest {
namespace {

class SingleFileDownloadTest : public DownloadManagerTest {
protected:
    void serveFile(const std::string& body, Mode mode = Mode::Ranged, std::size_t stallAfter = 0,
                   std::vector<std::pair<std::string, std::string>> headers = {}) {
        Route r;
        r.body = body;
        r.mode = mode;
        r.stallAfter = stallAfter;
        // Passing any headers replaces the default X-Filesize header altogether, which is how the
        // "missing" case leaves the size out. With none given, X-Filesize carries the body length,
        // e.g. 307200 for a 300 KiB body.
        r.headers = headers.empty() ? decltype(headers){{"X-Filesize", std::to_string(body.size())}} : headers;
        media.route("/v.mp4", r);
    }
    std::string url() { return media.url("/v.mp4"); }
    // Polls until the partial file beside target holds at least `bytes`, showing the transfer is
    // under way before a pause or cancel.
    bool waitForPartial(const fs::path& target, std::size_t bytes) {
        return waitFor([&] { return sizeOf(partial(target)) >= bytes; });
    }
};

TEST_F(SingleFileDownloadTest, DownloadsIntoTheLayoutAndFinishesWithTheAnnouncedSize) {
    std::string body = bytesOf(300 * 1024, 1);
    serveFile(body);
    insertRecord("7", url(), DownloadTypeFile);

    EXPECT_TRUE(manager().addTaskWithVideoId("7"));
    auto started = record("7");
    EXPECT_EQ(started->status(), DownloadStatusDownloading);
    EXPECT_EQ(started->savepath(), layout("7", DownloadTypeFile).string());
    ASSERT_NE(manager().getOperationWithVideoId("7"), nullptr);
    // While the download runs, bytes go to the partial file, so the layout path stays absent until
    // the end.
    EXPECT_FALSE(fs::exists(layout("7", DownloadTypeFile)));

    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(ends()[0].at("video_id").stringValue(), "7");
    EXPECT_EQ(record("7")->status(), DownloadStatusFinished);
    EXPECT_EQ(record("7")->video_size(), std::int64_t(body.size()));
    EXPECT_EQ(sha256OfFile(layout("7", DownloadTypeFile)), sha256(body));
    EXPECT_FALSE(fs::exists(partial(layout("7", DownloadTypeFile))));
    // The entry of a finished download stays; listing does not restart it.
    manager().getTasks();
    // A single recorded request means getTasks did not fetch the finished file again.
    EXPECT_EQ(media.ranges("/v.mp4").size(), 1u);
}

TEST_F(SingleFileDownloadTest, WithoutAPositiveSizeHeaderTheDownloadFailsAndTheWholeFileStays) {
    std::string body = bytesOf(20 * 1024, 2);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
    } cases[] = {
        {"missing", {{"X-Other", "1"}}},
        {"zero", {{"X-Filesize", "0"}}},
        {"negative", {{"X-Filesize", "-5"}}},
        {"garbage", {{"X-Filesize", "abc"}}},
    };
    std::size_t n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string id = std::string("x-") + c.name;
        serveFile(body, Mode::Ranged, 0, c.headers);
        insertRecord(id, url(), DownloadTypeFile);
        manager().addTaskWithVideoId(id);
        // Ends accumulate across cases, so n counts them and endStatus(n - 1) reads the end of the
        // current case.
        ASSERT_TRUE(waitForEnds(++n));
        EXPECT_EQ(endStatus(n - 1), "faild");
        EXPECT_EQ(record(id)->status(), DownloadStatusFailed);
        // Even with the failed status, the whole body is at the layout path.
        EXPECT_EQ(sha256OfFile(layout(id, DownloadTypeFile)), sha256(body));
    }
}

TEST_F(SingleFileDownloadTest, ADroppedConnectionFailsWithNothingInTheLayoutAndARetryStartsOver) {
    std::string body = bytesOf(200 * 1024, 3);
    serveFile(body, Mode::Drop);
    insertRecord("8", url(), DownloadTypeFile);
    manager().addTaskWithVideoId("8");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "faild");
    EXPECT_EQ(record("8")->status(), DownloadStatusFailed);
    EXPECT_FALSE(fs::exists(layout("8", DownloadTypeFile)));
    EXPECT_FALSE(fs::exists(partial(layout("8", DownloadTypeFile))));  // a failure drops the partial data

    serveFile(body);
    // The retry goes through startTaskWithVideoId on the existing record, against a route that now
    // serves the body normally.
    manager().startTaskWithVideoId("8");
    ASSERT_TRUE(waitForEnds(2));
    EXPECT_EQ(endStatus(1), "success");
    EXPECT_EQ(media.ranges("/v.mp4").back(), "");  // from the beginning
    EXPECT_EQ(sha256OfFile(layout("8", DownloadTypeFile)), sha256(body));
}

TEST_F(SingleFileDownloadTest, PauseKeepsTheBytesAndResumeContinuesWithARange) {
    for (Mode resumeMode : {Mode::Ranged, Mode::IgnoreRange}) {
        SCOPED_TRACE(resumeMode == Mode::Ranged ? "ranged" : "range ignored");
        std::string id = resumeMode == Mode::Ranged ? "p1" : "p2";
        std::string body = bytesOf(256 * 1024, 4);
        // The route stalls after 64 KiB, so the pause lands mid-transfer with a known amount on
        // disk.
        serveFile(body, Mode::Stall, 64 * 1024);
        insertRecord(id, url(), DownloadTypeFile);
        manager().addTaskWithVideoId(id);
        fs::path target = layout(id, DownloadTypeFile);
        ASSERT_TRUE(waitForPartial(target, 64 * 1024));

        EXPECT_TRUE(manager().pauseTaskWithVideoId(id));
        EXPECT_EQ(record(id)->status(), DownloadStatusPaused);
        EXPECT_FALSE(fs::exists(target));
        std::size_t requests = media.ranges("/v.mp4").size();
        manager().getTasks();  // a paused download keeps its entry within the run
        EXPECT_EQ(media.ranges("/v.mp4").size(), requests);

        serveFile(body, resumeMode);
        // Counting from `before` skips the ends posted during the earlier mode.
        std::size_t before = ends().size();
        manager().startTaskWithVideoId(id);
        ASSERT_TRUE(waitForEnds(before + 1));
        EXPECT_EQ(endStatus(before), "success");
        // 64 * 1024 = 65536, so the resume asks for the rest from the first byte not kept. In
        // IgnoreRange mode the route sends the whole body anyway, and the final hash still has to
        // match.
        EXPECT_EQ(media.ranges("/v.mp4").back(), "bytes=65536-");
        EXPECT_EQ(sha256OfFile(target), sha256(body));
    }
}

TEST_F(SingleFileDownloadTest, AStalledOriginLeavesNothingInTheLayoutAndCancelRemovesEverything) {
    std::string body = bytesOf(256 * 1024, 5);
    serveFile(body, Mode::Stall, 32 * 1024);
    insertRecord("s", url(), DownloadTypeFile);
    manager().addTaskWithVideoId("s");
    fs::path target = layout("s", DownloadTypeFile);
    ASSERT_TRUE(waitForPartial(target, 32 * 1024));
    EXPECT_EQ(record("s")->status(), DownloadStatusDownloading);
    EXPECT_FALSE(fs::exists(target));

    // Cancel answers false here too, yet it removes the record, the task and the partial file and
    // posts no end notification.
    EXPECT_FALSE(manager().cancelTaskWithVideoId("s"));
    EXPECT_FALSE(db().isExistDataForVideoId("s"));
    EXPECT_EQ(manager().taskWithVideoId("s"), nullptr);
    EXPECT_FALSE(fs::exists(partial(target)));  // a later download must not continue stale bytes
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(ends().empty());
}

TEST_F(SingleFileDownloadTest, CancelRemovesAFinishedFileAndTheRecordAndAlwaysAnswersNo) {
    std::string body = bytesOf(10 * 1024, 6);
    serveFile(body);
    insertRecord("c", url(), DownloadTypeFile);
    manager().addTaskWithVideoId("c");
    ASSERT_TRUE(waitForEnds(1));
    ASSERT_TRUE(fs::exists(layout("c", DownloadTypeFile)));
    EXPECT_FALSE(manager().cancelTaskWithVideoId("c"));
    EXPECT_FALSE(fs::exists(layout("c", DownloadTypeFile)));
    EXPECT_FALSE(db().isExistDataForVideoId("c"));
    // An id with no record also answers false.
    EXPECT_FALSE(manager().cancelTaskWithVideoId("never-stored"));
}

TEST_F(SingleFileDownloadTest, OnlyWebAddressesAreFetched) {
    fs::path secret = home / "secret.txt";
    std::ofstream(secret) << "not for download";
    insertRecord("f", "file://" + secret.string(), DownloadTypeFile);
    manager().addTaskWithVideoId("f");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "faild");
    EXPECT_EQ(record("f")->status(), DownloadStatusFailed);
    EXPECT_FALSE(fs::exists(layout("f", DownloadTypeFile)));
}

TEST_F(SingleFileDownloadTest, AddingWithoutARecordStartsNothingAndARunningDownloadIsNotStartedTwice) {
    EXPECT_FALSE(manager().addTaskWithVideoId("nothing"));
    std::string body = bytesOf(64 * 1024, 7);
    serveFile(body, Mode::Stall, 16 * 1024);
    // The record starts paused with the no-extension type, and getTasks alone resumes it.
    insertRecord("d", url(), DownloadTypeFileNoExtension, DownloadStatusPaused);
    manager().getTasks();  // right after launch: a paused download resumes
    ASSERT_TRUE(waitForPartial(layout("d", DownloadTypeFileNoExtension), 16 * 1024));
    auto op = manager().getOperationWithVideoId("d");
    // Adding a task that is already running answers true, but keeps the same operation object and
    // sends no second request.
    EXPECT_TRUE(manager().addTaskWithVideoId("d"));
    manager().getTasks();
    EXPECT_EQ(manager().getOperationWithVideoId("d"), op);
    EXPECT_EQ(media.ranges("/v.mp4").size(), 1u);
    // For this type the file name in the layout is the bare cache name.
    EXPECT_EQ(layout("d", DownloadTypeFileNoExtension).filename().string(), VideoCacheLayout::name("d"));
}

}  // namespace
}  // namespace downloadtest
