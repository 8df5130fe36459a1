#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/downloads/DownloadManagerFixture.hpp"

extern char** environ;

namespace downloadtest {
namespace {

// The download runs in a helper process that is killed with SIGKILL
// part-way; this process then starts the manager on the same app home.
class KillAndResumeTest : public DownloadManagerTest {
protected:
    void TearDown() override {
        killHelper();
        DownloadManagerTest::TearDown();
    }
    void startHelper(const std::string& videoId) {
        std::vector<std::string> args = {DOWNLOAD_RESUME_HELPER, home.string(), api.baseUrl(), videoId};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&helper_, DOWNLOAD_RESUME_HELPER, nullptr, nullptr, argv.data(), environ), 0);
    }
    void killHelper() {
        if (helper_ <= 0) return;
        kill(helper_, SIGKILL);
        int status = 0;
        waitpid(helper_, &status, 0);
        helper_ = -1;
    }
    bool helperRunning() {
        int status = 0;
        return helper_ > 0 && waitpid(helper_, &status, WNOHANG) == 0;
    }
    // Waits (real time) for the helper to have written `bytes` of partial data.
    bool waitForPartial(const fs::path& target, std::size_t bytes) {
        return waitFor([&] { return sizeOf(partial(target)) >= bytes || !helperRunning(); }, 30) &&
               sizeOf(partial(target)) >= bytes;
    }

    pid_t helper_ = -1;
};

TEST_F(KillAndResumeTest, ASingleFileContinuesWithARangeAfterTheProcessWasKilled) {
    std::string body = bytesOf(512 * 1024, 11);
    Route stalling;
    stalling.body = body;
    stalling.mode = Mode::Stall;
    stalling.stallAfter = 100 * 1024;
    stalling.headers = {{"X-Filesize", std::to_string(body.size())}};
    media.route("/movie.mp4", stalling);
    insertRecord("k1", media.url("/movie.mp4"), DownloadTypeFile);
    fs::path target = layout("k1", DownloadTypeFile);

    startHelper("k1");
    ASSERT_TRUE(waitForPartial(target, 100 * 1024));
    EXPECT_FALSE(fs::exists(target));
    killHelper();
    media.release();
    EXPECT_EQ(record("k1")->status(), DownloadStatusDownloading);
    EXPECT_FALSE(fs::exists(target));

    Route ranged = stalling;
    ranged.mode = Mode::Ranged;
    media.route("/movie.mp4", ranged);
    manager().getTasks();  // start-up
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(media.ranges("/movie.mp4").back(), "bytes=102400-");
    EXPECT_EQ(sha256OfFile(target), sha256(body));
    EXPECT_EQ(record("k1")->status(), DownloadStatusFinished);
    EXPECT_FALSE(fs::exists(partial(target)));
}

TEST_F(KillAndResumeTest, AnHlsDownloadContinuesTheInterruptedSegmentAndSkipsTheFinishedOnes) {
    auto bodies = serveHls("k2", 4, 128 * 1024);
    serveSegment("k2", 2, bodies[2], Mode::Stall, 40 * 1024);
    insertRecord("k2", "http://example.invalid/k2.m3u8", DownloadTypeHLS);

    startHelper("k2");
    ASSERT_TRUE(waitForPartial(segment("k2", 2), 40 * 1024));
    killHelper();
    media.release();
    EXPECT_FALSE(fs::exists(segment("k2", 2)));
    EXPECT_FALSE(fs::exists(segment("k2", 3)));
    auto stored = record("k2");
    EXPECT_EQ(stored->status(), DownloadStatusDownloading);
    EXPECT_EQ(stored->numberOfFinished(), 2);

    serveSegment("k2", 2, bodies[2]);
    manager().getTasks();  // start-up
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(media.ranges(segmentPath("k2", 2)).back(), "bytes=40960-");
    EXPECT_EQ(media.ranges(segmentPath("k2", 0)).size(), 1u);
    EXPECT_EQ(media.ranges(segmentPath("k2", 1)).size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sha256OfFile(segment("k2", i)), sha256(bodies[std::size_t(i)])) << i;
    EXPECT_EQ(progress("k2"), (std::vector<float>{0.75f, 1.0f}));
    EXPECT_EQ(record("k2")->numberOfFinished(), 4);
    EXPECT_EQ(platform::files::readAll(layout("k2", DownloadTypeHLS) / "index.m3u8").value_or(""), playlistText);
}

}  // namespace
}  // namespace downloadtest
