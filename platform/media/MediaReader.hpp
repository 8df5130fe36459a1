#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform::media {

// Opens one media address with libavformat and demuxes it on a thread of
// its own: nothing is decoded. It reads packets only up to the media time
// it was asked for, so a stream is fetched as playback goes (an HLS
// playlist first, then its segments one by one).
//
// Addresses: http and https (over the network), and plain file paths. An
// HLS playlist may only name http/https segments (or file segments when
// the playlist itself is a file). Anything else fails to open. With an
// allowed origin ("http://host:port/"), every address the media opens (the
// playlist, its segments, a key) must lie under it, or the load fails.
// A playlist longer than kMaxPlaylistBytes fails the load before it is
// parsed any further, and so does media that holds no packet at all, and
// a stream that sends nothing for kStallSeconds while it is read.
//
// The events run on the reader's thread: the owner hands them to its own
// thread. Cancelling (also the destructor) interrupts any network wait and
// joins the thread; the destructor returns once every file and socket of
// the reader is closed. Not copyable.
class MediaReader {
public:
    struct Events {
        // Once opened; duration in seconds, 0 when the media has none (live).
        std::function<void(double duration)> opened;
        // Packets were read up to `bufferedEnd` seconds (media time from its
        // start); `ended` when the media has no more. `epoch` counts seeks:
        // a report of an older epoch describes data from before a seek.
        std::function<void(std::uint64_t epoch, double bufferedEnd, bool ended)> progress;
        // A real error (not the end, not a cancel); the reader stops.
        std::function<void(int code, const std::string& message)> failed;
    };

    // Ten thousand segments named by long absolute addresses, or the
    // 20,000 a download may keep under their short stored names; what
    // libavformat builds for a playlist grows with its length.
    static constexpr std::int64_t kMaxPlaylistBytes = 2 * 1024 * 1024;
    // Seconds a read may wait without a byte of media before the load
    // fails: two of the per-read time-outs, after which libavformat has
    // reconnected once and still got nothing.
    static constexpr double kStallSeconds = 30;

    MediaReader(std::string address, Events events, double readUntil, std::string allowedOrigin = {},
                double stallSeconds = kStallSeconds);
    // Media held whole in memory, read through libavformat's custom I/O: no
    // protocol is opened at all, neither for it nor for anything it names.
    MediaReader(std::shared_ptr<const std::string> bytes, Events events, double readUntil);
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // Reads on until this media time (seconds); never moves back by itself.
    void readUntil(double seconds);
    // Goes to this media time; returns the epoch its reports will carry.
    std::uint64_t seek(double seconds);
    void cancel();

    // Readers whose thread still runs, in the whole process.
    static std::size_t liveCount();

private:
    void run();
    bool waitForWork();

    std::string address_;
    std::shared_ptr<const std::string> memory_;
    std::string allowedOrigin_;
    double stallSeconds_ = kStallSeconds;
    Events events_;
    std::mutex mutex_;
    std::condition_variable cv_;
    double readUntil_ = 0;
    std::optional<double> seekTo_;
    std::uint64_t epoch_ = 0;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace platform::media
