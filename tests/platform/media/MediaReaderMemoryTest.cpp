// The reader over media held in memory: the same demuxing as over a file,
// and nothing the media names is ever opened.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/media/MediaReader.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace {

// What readWhole saw: the duration once opened, the last buffered and ended report, and any
// failure code. An empty failure means none came.
struct Outcome {
    std::optional<double> duration;
    double buffered = 0;
    bool ended = false;
    std::optional<int> failure;
};

// Reads the bytes to their end (or a failure); waits generously.
Outcome readWhole(std::string bytes) {
    // The callbacks run on whichever thread the reader uses, so every write to out and done takes
    // this mutex. The waiter below reads done under the same lock.
    std::mutex mutex;
    std::condition_variable cv;
    Outcome out;
    bool done = false;
    platform::media::MediaReader::Events events;
    events.opened = [&](double duration) {
        std::lock_guard lock(mutex);
        out.duration = duration;
    };
    events.progress = [&](std::uint64_t, double buffered, bool ended) {
        std::lock_guard lock(mutex);
        out.buffered = buffered;
        out.ended = ended;
        // Only the report that has ended set stops the wait. Earlier progress reports just update
        // the figures.
        if (ended) done = true;
        cv.notify_all();
    };
    events.failed = [&](int code, const std::string&) {
        std::lock_guard lock(mutex);
        out.failure = code;
        done = true;
        cv.notify_all();
    };
    // The reader is declared after the mutex and condition variable, so it is destroyed before
    // them, while its callbacks can still reach them.
    platform::media::MediaReader reader(std::make_shared<const std::string>(std::move(bytes)), events, 1e9);
    std::unique_lock lock(mutex);
    // A timeout fails the expectation but still returns whatever had arrived by then.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    return out;
}

// A missing file gives an empty string, which the reader then fails to open.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MediaReaderMemoryTest, ReadsAnMp4AndATransportStreamToTheirEnd) {
    for (const char* name : {"/media/press-talk.mp4", "/media/derby-highlights/0.ts"}) {
        SCOPED_TRACE(name);
        auto out = readWhole(fileBytes(std::string(MATCHDAY_SAMPLE_DATA_DIR) + name));
        EXPECT_FALSE(out.failure);
        EXPECT_TRUE(out.ended);
        EXPECT_GT(out.buffered, 0.5);
    }
}

TEST(MediaReaderMemoryTest, NothingAndGarbageFailToOpen) {
    // Both an empty buffer and 4096 bytes of 0xff must fail before any duration is reported.
    for (std::string bytes : {std::string(), std::string(4096, '\xff')}) {
        auto out = readWhole(bytes);
        EXPECT_TRUE(out.failure);
        EXPECT_FALSE(out.duration);
    }
}

TEST(MediaReaderMemoryTest, APlaylistInMemoryOpensNoneOfItsSegments) {
    testsupport::ScriptedOrigin origin;
    origin.serveBytes("/0.ts", fileBytes(std::string(MATCHDAY_SAMPLE_DATA_DIR) + "/media/derby-highlights/0.ts"),
                      "video/mp2t");
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + origin.url("/0.ts") +
                           "\n#EXT-X-ENDLIST\n";
    auto out = readWhole(playlist);
    // The playlist names a segment on a live origin, but reading it from memory must make no
    // request there.
    EXPECT_EQ(origin.requestCount(), 0u);
    // Either the playlist is refused outright or it ends with nothing buffered.
    EXPECT_TRUE(out.failure || out.buffered == 0);
}

}  // namespace
