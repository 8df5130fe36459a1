/*
 * Tests HLS downloads through VideoDownloadManager. A task first asks the API's parseM3u8 action
 * for segment URLs and optional playlist text, checks the reply, and prepares the video's folder
 * in the background. It then fetches each segment into that folder, posting one progress
 * notification per finished segment and one end notification, "success" or "faild". The tests
 * cover byte-identical playback through a local HttpServer, retries and resumes that count from
 * the stored number, and rejected replies, lists and playlists. They also cover the segment limit,
 * and pause and cancel at each phase, including between a segment's rename and its end, which a
 * TestSeam hook reaches.
 */
#include <httplib.h>

#include <atomic>

#include "platform/net/DownloadTestSeam.hpp"
#include "platform/net/HttpServer.hpp"
#include "tests/downloads/DownloadManagerFixture.hpp"

namespace downloadtest {
namespace {

using HlsDownloadTest = DownloadManagerTest;

TEST_F(HlsDownloadTest, FetchesEverySegmentInOrderAndServesTheFolderBackByteIdentical) {
    auto bodies = serveHls("h", 4);
    insertRecord("h", "http://example.invalid/live/index.m3u8", DownloadTypeHLS);
    EXPECT_TRUE(manager().addTaskWithVideoId("h"));
    EXPECT_EQ(record("h")->status(), DownloadStatusQueued);  // nothing written before the reply

    // The single end notification marks the whole download as finished.
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    // The playlist request carries c=main, a=parseM3u8 and the record's download URL, with no
    // version parameter.
    auto request = api.requestsTo("/index.php").at(0);
    EXPECT_EQ(request.param("c"), "main");
    EXPECT_EQ(request.param("a"), "parseM3u8");
    EXPECT_EQ(request.param("url"), "http://example.invalid/live/index.m3u8");
    EXPECT_EQ(request.params.count("version"), 0u);

    // Each finished segment adds 1/4, giving 0.25, 0.5, 0.75 and then 1.0.
    EXPECT_EQ(progress("h"), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    auto done = record("h");
    EXPECT_EQ(done->status(), DownloadStatusFinished);
    EXPECT_EQ(done->numberOfFinished(), 4);
    EXPECT_EQ(done->downloadPersent(), 1.0f);
    std::int64_t total = 0;
    for (auto& b : bodies) total += std::int64_t(b.size());
    // video_size is the sum of the four bodies: 4 × 49152 plus 0 + 1 + 2 + 3 bytes, which is
    // 196614.
    EXPECT_EQ(done->video_size(), total);
    EXPECT_EQ(done->savepath(), layout("h", DownloadTypeHLS).string());

    // Serving the cache root shows the folder plays as stored: the playlist text is the reply's
    // m3u8, and each segment matches its body's digest.
    platform::HttpServer server;
    server.setDocumentRoot(VideoCacheLayout::root());
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.listeningPort());
    std::string base = "/" + VideoCacheLayout::name("h") + "/";
    auto playlist = client.Get(base + "index.m3u8");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->status, 200);
    EXPECT_EQ(playlist->body, playlistText);
    for (int i = 0; i < 4; ++i) {
        auto seg = client.Get(base + std::to_string(i) + ".ts");
        ASSERT_TRUE(seg);
        EXPECT_EQ(sha256(seg->body), sha256(bodies[std::size_t(i)])) << i;
    }
    server.stop();
}

TEST_F(HlsDownloadTest, AFailedSegmentFailsTheDownloadAndARetryFetchesOnlyWhatIsMissing) {
    auto bodies = serveHls("e", 5);
    // Segment 2 answers 500, while the other four succeed.
    serveSegment("e", 2, bodies[2], Mode::Status, 0, 500);
    insertRecord("e", "http://example.invalid/e.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("e");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "faild");
    EXPECT_EQ(record("e")->status(), DownloadStatusFailed);
    EXPECT_EQ(record("e")->numberOfFinished(), 5);  // a failed segment counts as done
    // The failed segment leaves no file, and the four others hold their bodies.
    EXPECT_FALSE(fs::exists(segment("e", 2)));
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(sha256OfFile(segment("e", i)), sha256(bodies[std::size_t(i)])) << i;

    // With segment 2 served normally, the retry asks for the playlist again, fetches only segment
    // 2 a second time, and ends in success.
    serveSegment("e", 2, bodies[2]);
    manager().startTaskWithVideoId("e");
    ASSERT_TRUE(waitForEnds(2));
    EXPECT_EQ(endStatus(1), "success");
    EXPECT_EQ(playlistRequests(), 2u);
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(media.ranges(segmentPath("e", i)).size(), 1u) << i;
    EXPECT_EQ(media.ranges(segmentPath("e", 2)).size(), 2u);
    EXPECT_EQ(sha256OfFile(segment("e", 2)), sha256(bodies[2]));
    EXPECT_EQ(progress("e").back(), 1.0f);
    // The failed segment was counted once already: the count stops at the
    // list's length.
    EXPECT_EQ(record("e")->numberOfFinished(), 5);
}

TEST_F(HlsDownloadTest, ResumingSkipsSegmentsOnDiskAndCountsFromTheStoredNumber) {
    // Ten segments, with the first three already on disk and a stored count of 3. getTasks starts
    // the paused record.
    auto bodies = serveHls("r", 10, 4 * 1024);
    fs::create_directories(layout("r", DownloadTypeHLS));
    for (int i = 0; i < 3; ++i) std::ofstream(segment("r", i), std::ios::binary) << bodies[std::size_t(i)];
    insertRecord("r", "http://example.invalid/r.m3u8", DownloadTypeHLS, DownloadStatusPaused, 3);
    manager().getTasks();
    ASSERT_TRUE(waitForEnds(1));
    auto p = progress("r");
    // Seven fetched segments give seven reports, from 4 / 10 = 0.4 up to 10 / 10 = 1.0. Segments 0
    // to 2 are never requested.
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p.front(), 0.4f);
    EXPECT_EQ(p.back(), 1.0f);
    EXPECT_EQ(record("r")->numberOfFinished(), 10);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(media.ranges(segmentPath("r", i)).empty()) << i;
    // The whole video's size: this run's segments and those already on disk.
    std::int64_t total = 0;
    for (auto& b : bodies) total += std::int64_t(b.size());
    EXPECT_EQ(record("r")->video_size(), total);
}

TEST_F(HlsDownloadTest, SegmentsAllOnDiskFinishAtOnce) {
    auto bodies = serveHls("a", 3, 1024);
    fs::create_directories(layout("a", DownloadTypeHLS));
    for (int i = 0; i < 3; ++i) std::ofstream(segment("a", i), std::ios::binary) << bodies[std::size_t(i)];
    // Stored count 2: the run was killed after the last segment was moved
    // into the folder, before its count was stored.
    insertRecord("a", "http://example.invalid/a.m3u8", DownloadTypeHLS, DownloadStatusDownloading, 2);
    // All three files are found on disk, so the run ends without a request and corrects the count
    // from 2 to 3.
    manager().getTasks();
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(record("a")->status(), DownloadStatusFinished);
    EXPECT_EQ(record("a")->numberOfFinished(), 3);
    EXPECT_FLOAT_EQ(record("a")->downloadPersent(), 1.0f);
    EXPECT_EQ(record("a")->video_size(), std::int64_t(bodies[0].size() + bodies[1].size() + bodies[2].size()));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(media.ranges(segmentPath("a", i)).empty()) << i;
}

// A 0-byte segment is not media: a video of nothing but such segments
// fails, and leaves nothing a retry would take as fetched.
TEST_F(HlsDownloadTest, SegmentsThatAreAllEmptyFailTheDownload) {
    // serveHls sets up the reply, and each segment route is then swapped for an empty raw body.
    serveHls("z", 3);
    for (int i = 0; i < 3; ++i) serveSegment("z", i, "", Mode::Raw);
    insertRecord("z", "http://example.invalid/z.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("z");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "faild");
    EXPECT_EQ(record("z")->status(), DownloadStatusFailed);
    // Zero-byte files are not kept, so the retry below has to fetch every segment.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(segment("z", i))) << i;

    // With real bodies for the same id, the retry ends in success and every file matches.
    auto bodies = serveHls("z", 3);
    manager().startTaskWithVideoId("z");
    ASSERT_TRUE(waitForEnds(2));
    EXPECT_EQ(endStatus(1), "success");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sha256OfFile(segment("z", i)), sha256(bodies[std::size_t(i)])) << i;
}

// The cases split two ways. A refused status or a numeric 200 stores Failed and posts "faild". An
// empty list under the text "200", or a non-JSON 502, leaves the record Queued, posts nothing and
// drops the task. Every case asks for the playlist once and makes no folder.
TEST_F(HlsDownloadTest, PlaylistRepliesOtherThanAListUnderTheText200) {
    struct Case {
        const char* name;
        testsupport::ScriptedResponse reply;
        std::int32_t status;  // stored afterwards
        bool failed;          // "faild" posted
    } cases[] = {
        {"refused", testsupport::ScriptedResponse::json(R"({"status":"404","data":"no"})"), DownloadStatusFailed, true},
        {"number 200", testsupport::ScriptedResponse::json(R"({"status":200,"data":["http://127.0.0.1:1/0.ts"]})"),
         DownloadStatusFailed, true},
        {"empty list", testsupport::ScriptedResponse::json(R"({"status":"200","data":[]})"), DownloadStatusQueued, false},
        {"not json", testsupport::ScriptedResponse::text("<html>oops</html>", "text/html", 502), DownloadStatusQueued,
         false},
    };
    std::size_t posted = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the id, so each case has its own record.
        std::string id = c.name;
        api.on("GET", "/index.php", c.reply);
        insertRecord(id, "http://example.invalid/x.m3u8", DownloadTypeHLS);
        std::size_t before = playlistRequests();
        manager().addTaskWithVideoId(id);
        if (c.failed) {
            // posted counts only the cases that end with a notification, so it serves as both the
            // wait target and the index of the newest end.
            ASSERT_TRUE(waitForEnds(++posted));
            EXPECT_EQ(endStatus(posted - 1), "faild");
        } else {
            // Silent cases are awaited by the task leaving the manager.
            ASSERT_TRUE(waitFor([&] { return manager().taskWithVideoId(id) == nullptr; }));
            EXPECT_EQ(ends().size(), posted);
        }
        EXPECT_EQ(playlistRequests(), before + 1);
        EXPECT_EQ(record(id)->status(), c.status);
        EXPECT_FALSE(fs::exists(layout(id, DownloadTypeHLS)));
    }
}

// A reply without "m3u8" still fetches the segments, but no index.m3u8 is written.
TEST_F(HlsDownloadTest, APlaylistWithoutTextStillFetchesTheSegments) {
    auto bodies = serveHls("n", 2, 1024);
    answerPlaylist({{"status", "200"}, {"data", {media.url(segmentPath("n", 0)), media.url(segmentPath("n", 1))}}});
    insertRecord("n", "http://example.invalid/n.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("n");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_FALSE(fs::exists(layout("n", DownloadTypeHLS) / "index.m3u8"));
    EXPECT_EQ(sha256OfFile(segment("n", 1)), sha256(bodies[1]));
}

TEST_F(HlsDownloadTest, SegmentAddressesOtherThanWebAddressesFailBeforeAnythingIsFetched) {
    auto bodies = serveHls("w", 2, 1024);
    answerPlaylist({{"status", "200"}, {"data", {media.url(segmentPath("w", 0)), "file:///etc/passwd"}}});
    insertRecord("w", "http://example.invalid/w.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("w");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "faild");
    EXPECT_TRUE(media.ranges(segmentPath("w", 0)).empty());
    EXPECT_FALSE(fs::exists(segment("w", 1)));
}

// The folder is played offline by the local server: its playlist may name
// the stored segment files and nothing else.
TEST_F(HlsDownloadTest, TheStoredPlaylistNamesTheStoredSegmentFilesAndNothingElse) {
    // An address on an unused port, so nothing could be fetched from it.
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(testsupport::ScriptedOrigin::unusedPort());
    struct Case {
        const char* id;
        std::string server;                 // the reply's "m3u8"
        std::optional<std::string> stored;  // nothing: the download fails
    } cases[] = {
        {"stored-names", "#EXTM3U\r\n#EXTINF:10,\r\n0.ts\r\n#EXTINF:10,\r\n1.ts\r\n#EXT-X-ENDLIST\r\n",
         "#EXTM3U\r\n#EXTINF:10,\r\n0.ts\r\n#EXTINF:10,\r\n1.ts\r\n#EXT-X-ENDLIST\r\n"},
        {"other-names",
         "#EXTM3U\n#EXTINF:10,\n" + elsewhere + "/x/0.ts\n\n#EXTINF:9.5,\n../../x/seg-1.ts  \n#EXT-X-ENDLIST",
         "#EXTM3U\n#EXTINF:10,\n0.ts\n\n#EXTINF:9.5,\n1.ts\n#EXT-X-ENDLIST"},
        {"key-elsewhere",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + elsewhere + "/k\"\n#EXTINF:10,\n0.ts\n#EXTINF:10,\n1.ts\n",
         std::nullopt},
        {"variants", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n0.ts\n#EXT-X-STREAM-INF:BANDWIDTH=2\n1.ts\n",
         std::nullopt},
        {"more-names", "#EXTM3U\n#EXTINF:10,\n0.ts\n#EXTINF:10,\n1.ts\n#EXTINF:10,\n" + elsewhere + "/2.ts\n",
         std::nullopt},
        {"fewer-names", "#EXTM3U\n#EXTINF:10,\n0.ts\n", std::nullopt},
    };
    std::size_t posted = 0;
    // Accepted playlists keep their tags, blank lines and line endings. Each media line is
    // replaced in order by the stored name, 0.ts then 1.ts, with trailing spaces dropped. A key
    // from elsewhere, variant streams, or more or fewer media lines than the list has URLs all
    // fail before any fetch and leave no folder.
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        serveHls(c.id, 2, 1024);
        answerPlaylist({{"status", "200"},
                        {"data", {media.url(segmentPath(c.id, 0)), media.url(segmentPath(c.id, 1))}},
                        {"m3u8", c.server}});
        insertRecord(c.id, "http://example.invalid/p.m3u8", DownloadTypeHLS);
        manager().addTaskWithVideoId(c.id);
        ASSERT_TRUE(waitForEnds(++posted));
        EXPECT_EQ(endStatus(posted - 1), c.stored ? "success" : "faild");
        if (c.stored) {
            EXPECT_EQ(platform::files::readAll(layout(c.id, DownloadTypeHLS) / "index.m3u8").value_or(""), *c.stored);
        } else {
            EXPECT_EQ(record(c.id)->status(), DownloadStatusFailed);
            EXPECT_TRUE(media.ranges(segmentPath(c.id, 0)).empty()) << "nothing fetched";
            EXPECT_FALSE(fs::exists(layout(c.id, DownloadTypeHLS)));
        }
    }
}

TEST_F(HlsDownloadTest, AListLongerThanTheSegmentLimitFailsBeforeAnythingIsBuilt) {
    serveHls("long", 1, 1024);
    nlohmann::json urls = nlohmann::json::array();
    // kMaxSegments + 1 entries, one over the limit, all naming the same segment.
    for (std::size_t i = 0; i <= VideoDownloadManager::kMaxSegments; ++i) urls.push_back(media.url(segmentPath("long", 0)));
    answerPlaylist({{"status", "200"}, {"data", urls}, {"m3u8", "#EXTM3U\n"}});
    insertRecord("long", "http://example.invalid/long.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("long");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "faild");
    EXPECT_EQ(record("long")->status(), DownloadStatusFailed);
    EXPECT_TRUE(media.ranges(segmentPath("long", 0)).empty());
    EXPECT_FALSE(fs::exists(layout("long", DownloadTypeHLS)));
    auto task = manager().taskWithVideoId("long");
    // The task is either gone or no longer live.
    EXPECT_TRUE(!task || !task->isLive()) << "nothing left running";
}

TEST_F(HlsDownloadTest, ListingWhileThePlaylistRequestIsOutStartsNoSecondSetUp) {
    auto bodies = serveHls("l", 3, 1024);
    // The reply is delayed 0.2 s, so both getTasks calls and the add happen while the request is
    // outstanding.
    answerPlaylist({{"status", "200"},
                    {"data", {media.url(segmentPath("l", 0)), media.url(segmentPath("l", 1)),
                              media.url(segmentPath("l", 2))}}},
                   0.2);
    insertRecord("l", "http://example.invalid/l.m3u8", DownloadTypeHLS, DownloadStatusDownloading);
    manager().getTasks();
    manager().getTasks();
    EXPECT_TRUE(manager().addTaskWithVideoId("l"));
    ASSERT_TRUE(waitForEnds(1));
    // One playlist request, each segment fetched once and three progress posts show that the
    // repeated calls joined the running set-up.
    EXPECT_EQ(playlistRequests(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(media.ranges(segmentPath("l", i)).size(), 1u) << i;
    EXPECT_EQ(progress("l").size(), 3u);
}

TEST_F(HlsDownloadTest, PauseBeforeThePlaylistReplyHoldsUntilResumed) {
    auto bodies = serveHls("b", 2, 1024);
    answerPlaylist({{"status", "200"}, {"data", {media.url(segmentPath("b", 0)), media.url(segmentPath("b", 1))}}},
                   0.2);
    insertRecord("b", "http://example.invalid/b.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("b");
    // The pause returns false while the request is out, yet Paused is stored at once.
    EXPECT_FALSE(manager().pauseTaskWithVideoId("b"));
    EXPECT_EQ(record("b")->status(), DownloadStatusPaused);
    // Long enough for the delayed reply to have come and gone.
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(record("b")->status(), DownloadStatusPaused);
    EXPECT_TRUE(media.ranges(segmentPath("b", 0)).empty());
    EXPECT_FALSE(fs::exists(layout("b", DownloadTypeHLS)));
    std::size_t asked = playlistRequests();  // 0 or 1: the pause may beat the request out
    manager().getTasks();                     // the paused entry stays within the run
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    // getTasks leaves the paused entry alone and sends no further playlist request.
    EXPECT_EQ(playlistRequests(), asked);

    // Only startTaskWithVideoId resumes the entry, and the download then completes.
    manager().startTaskWithVideoId("b");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(sha256OfFile(segment("b", 1)), sha256(bodies[1]));
}

TEST_F(HlsDownloadTest, PauseDuringTheBatchStartsNoFurtherSegmentAndResumeContinuesWithARange) {
    auto bodies = serveHls("q", 4, 64 * 1024);
    // Segment 1 stalls after 16 × 1024 = 16384 bytes have reached its partial file.
    serveSegment("q", 1, bodies[1], Mode::Stall, 16 * 1024);
    insertRecord("q", "http://example.invalid/q.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("q");
    ASSERT_TRUE(waitFor([&] { return sizeOf(partial(segment("q", 1))) >= 16 * 1024; }));
    EXPECT_TRUE(manager().pauseTaskWithVideoId("q"));
    EXPECT_EQ(record("q")->status(), DownloadStatusPaused);
    // Only segment 0 had finished. Segment 2 was never started, and segment 1 has no final file.
    EXPECT_EQ(record("q")->numberOfFinished(), 1);
    EXPECT_TRUE(media.ranges(segmentPath("q", 2)).empty());
    EXPECT_FALSE(fs::exists(segment("q", 1)));

    serveSegment("q", 1, bodies[1]);
    manager().startTaskWithVideoId("q");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    // The resume continues segment 1 from byte 16384 and does not fetch segment 0 again.
    EXPECT_EQ(media.ranges(segmentPath("q", 1)).back(), "bytes=16384-");
    EXPECT_EQ(media.ranges(segmentPath("q", 0)).size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sha256OfFile(segment("q", i)), sha256(bodies[std::size_t(i)])) << i;
}

TEST_F(HlsDownloadTest, CancelDuringThePlaylistRequestLeavesNothingBehind) {
    auto bodies = serveHls("k", 2, 1024);
    answerPlaylist({{"status", "200"}, {"data", {media.url(segmentPath("k", 0)), media.url(segmentPath("k", 1))}},
                    {"m3u8", "#EXTM3U\n0.ts\n1.ts\n"}},
                   0.2);
    insertRecord("k", "http://example.invalid/k.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("k");
    // Cancel during the delayed request returns false but deletes the record at once.
    EXPECT_FALSE(manager().cancelTaskWithVideoId("k"));
    EXPECT_FALSE(db().isExistDataForVideoId("k"));
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    // The reply window passes and background work drains. Afterwards there is no folder, no fetch,
    // no record and no end post.
    manager().waitForBackgroundWork();
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(fs::exists(layout("k", DownloadTypeHLS)));
    EXPECT_TRUE(media.ranges(segmentPath("k", 0)).empty());
    EXPECT_FALSE(db().isExistDataForVideoId("k"));
    EXPECT_TRUE(ends().empty());
}

TEST_F(HlsDownloadTest, CancelWhileTheFolderIsPreparedLeavesNeitherFolderNorTransfers) {
    auto bodies = serveHls("f", 3, 1024);
    insertRecord("f", "http://example.invalid/f.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("f");
    // Status 1 is written as the folder step is handed to the background.
    ASSERT_TRUE(waitFor([&] { return record("f")->status() == DownloadStatusDownloading; }));
    // The cancel lands while the folder step runs in the background. Waiting for that work shows
    // the folder is gone and no segment was requested.
    manager().cancelTaskWithVideoId("f");
    manager().waitForBackgroundWork();
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(fs::exists(layout("f", DownloadTypeHLS)));
    EXPECT_FALSE(db().isExistDataForVideoId("f"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(media.ranges(segmentPath("f", i)).empty()) << i;
    EXPECT_EQ(manager().taskWithVideoId("f"), nullptr);
}

TEST_F(HlsDownloadTest, CancelDuringTheBatchStopsTheTransferAndRemovesFolderRecordAndPartialData) {
    auto bodies = serveHls("z", 3, 64 * 1024);
    // Segment 1 stalls after 8 KiB, while segment 0 completes.
    serveSegment("z", 1, bodies[1], Mode::Stall, 8 * 1024);
    insertRecord("z", "http://example.invalid/z.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("z");
    ASSERT_TRUE(waitFor([&] { return sizeOf(partial(segment("z", 1))) >= 8 * 1024; }));
    ASSERT_TRUE(fs::exists(segment("z", 0)));

    // Cancel returns false, yet removes the folder, the partial data, the record and the task
    // before it returns.
    EXPECT_FALSE(manager().cancelTaskWithVideoId("z"));
    EXPECT_FALSE(fs::exists(layout("z", DownloadTypeHLS)));
    EXPECT_FALSE(fs::exists(partial(segment("z", 1))));
    EXPECT_FALSE(db().isExistDataForVideoId("z"));
    EXPECT_EQ(manager().taskWithVideoId("z"), nullptr);
    // Releasing the stall lets the held response go on. The later run-loop time shows that no next
    // segment starts and nothing is written back or posted.
    media.release();
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(media.ranges(segmentPath("z", 2)).empty());
    EXPECT_FALSE(fs::exists(layout("z", DownloadTypeHLS)));
    EXPECT_TRUE(ends().empty());
}

// Partial segments left by an earlier run are found whatever the folder
// holds, so a new download of the id never continues their stale bytes.
TEST_F(HlsDownloadTest, CancelDropsEveryPartialSegmentOfAnEarlierRunWhateverTheFolderHolds) {
    struct Case {
        const char* id;
        bool playlist;  // "index.m3u8" was written (the reply had "m3u8")
        bool folder;
    } cases[] = {{"with-playlist", true, true}, {"without-playlist", false, true}, {"without-folder", false, false}};
    // Each case leaves partial files for segments 1 and 7 where the download layer keeps them.
    // Their parent directories are created first, since that place may not exist yet, as in the
    // case without a folder.
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        fs::path folder = layout(c.id, DownloadTypeHLS);
        if (c.folder) {
            fs::create_directories(folder);
            std::ofstream(folder / "0.ts") << "whole";
        }
        if (c.playlist) std::ofstream(folder / "index.m3u8") << "#EXTM3U\n#EXTINF:10,\n0.ts\n#EXTINF:10,\n1.ts\n";
        for (int i : {1, 7}) {
            fs::create_directories(partial(folder / VideoCacheLayout::segmentFileName(i)).parent_path());
            std::ofstream(partial(folder / VideoCacheLayout::segmentFileName(i))) << "stale bytes of another video";
        }
        insertRecord(c.id, "http://example.invalid/o.m3u8", DownloadTypeHLS, DownloadStatusPaused);
        // Cancel must find both partial files even when there is no playlist or folder to list
        // segments from.
        manager().cancelTaskWithVideoId(c.id);
        EXPECT_FALSE(fs::exists(folder));
        for (int i : {1, 7}) EXPECT_FALSE(fs::exists(partial(folder / VideoCacheLayout::segmentFileName(i)))) << i;
    }

    // A new download of one of those ids fetches its segment from the start.
    std::size_t before = ends().size();
    // A fresh download of one of those ids, after the cancel cleared its stale partial data.
    auto bodies = serveHls("without-playlist", 2, 1024);
    answerPlaylist({{"status", "200"},
                    {"data", {media.url(segmentPath("without-playlist", 0)), media.url(segmentPath("without-playlist", 1))}}});
    insertRecord("without-playlist", "http://example.invalid/o.m3u8", DownloadTypeHLS);
    manager().addTaskWithVideoId("without-playlist");
    ASSERT_TRUE(waitForEnds(before + 1));
    EXPECT_EQ(endStatus(before), "success");
    // A single request for segment 1 with an empty range entry shows it started from byte 0 and
    // not after the stale bytes.
    EXPECT_EQ(media.ranges(segmentPath("without-playlist", 1)), std::vector<std::string>{""});
    EXPECT_EQ(sha256OfFile(segment("without-playlist", 1)), sha256(bodies[1]));
}

// Paused just as a segment completes, after its rename and before its end
// reaches the main loop: the pause holds, no further segment starts, and a
// resume fetches only what is missing.
TEST_F(HlsDownloadTest, APauseBetweenASegmentsRenameAndItsEndStartsNoFurtherSegment) {
    auto bodies = serveHls("m", 3, 16 * 1024);
    insertRecord("m", "http://example.invalid/m.m3u8", DownloadTypeHLS);
    std::atomic<bool> paused{false};
    fs::path first = segment("m", 0);
    // The hook runs for every renamed file, and only the first segment's rename schedules the
    // pause.
    platform::download::TestSeam::setAfterRename([&](const fs::path& target) {
        if (target != first) return;
        // Queued ahead of the segment's end, which is posted right after.
        platform::RunLoop::main().post([&] {
            EXPECT_TRUE(fs::exists(first));
            manager().pauseTaskWithVideoId("m");
            paused = true;
        });
    });
    // Clears the hook even when an ASSERT ends the test early, because the seam is set through a
    // static call that later tests would otherwise inherit.
    struct Unhook {
        ~Unhook() { platform::download::TestSeam::setAfterRename(nullptr); }
    } unhook;
    manager().addTaskWithVideoId("m");
    // Waits until the pause has run and segment 0's end has been counted.
    ASSERT_TRUE(waitFor([&] { return paused && record("m")->numberOfFinished() == 1; }));
    // A further 0.2 s gives a wrongly started segment time to show up.
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    auto task = manager().taskWithVideoId("m");
    ASSERT_TRUE(task);
    // All three operations exist, and the next one is held in Paused with nothing requested for
    // segment 1.
    ASSERT_EQ(task->segmentOperations.size(), 3u);
    EXPECT_EQ(task->segmentOperations[1]->state(), platform::DownloadOperation::State::Paused);
    EXPECT_TRUE(media.ranges(segmentPath("m", 1)).empty());
    EXPECT_EQ(record("m")->status(), DownloadStatusPaused);
    EXPECT_TRUE(ends().empty());

    // With the hook cleared, the resume finishes without fetching segment 0 again.
    platform::download::TestSeam::setAfterRename(nullptr);
    manager().startTaskWithVideoId("m");
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(media.ranges(segmentPath("m", 0)).size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sha256OfFile(segment("m", i)), sha256(bodies[std::size_t(i)])) << i;
}

}  // namespace
}  // namespace downloadtest
