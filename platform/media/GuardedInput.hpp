#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;

namespace platform::media {

// Stands between a demuxer and everything it opens (the media itself, an
// HLS playlist, its segments and keys): refuses an address outside the
// allowed origin, counts the bytes of every playlist and refuses one
// longer than its limit. A refusal also trips the context's interrupt, so
// whatever libavformat still tries ends at once; the reader then reports
// the refusal rather than whatever half-read state the demuxer was left in.
// With the phone's network off (NetworkGate) an address outside the app is
// refused with the not-connected error, also while it is being read.
//
// Installed on one format context, used on that reader's thread only (the
// interrupt flag is read from wherever libavformat checks it).
class GuardedInput {
public:
    // `protocols`: the libavformat protocols any open may use ("http,tcp").
    GuardedInput(std::string protocols, std::string allowedOrigin, std::int64_t maxPlaylistBytes, const std::atomic<bool>& cancelled,
                 const char* networkTimeout);
    GuardedInput(const GuardedInput&) = delete;
    GuardedInput& operator=(const GuardedInput&) = delete;

    // Hooks the context's opening, closing and interrupt to this guard.
    void install(AVFormatContext* context);
    // Past this moment every wait of the context ends as a cancel would:
    // a caller that must answer in time sets it before opening anything.
    void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    bool pastDeadline() const { return deadline_ && std::chrono::steady_clock::now() >= *deadline_; }
    // Once this many seconds pass without a byte of media while the reader
    // waits for it (however often libavformat reconnects meanwhile), the
    // read is refused as stalled. 0: never. Starts the clock.
    void setStallLimit(double seconds);
    // Restarts the stall clock: the reader calls it when it reads again
    // after a pause of its own.
    void resumeReading();
    // Opens the top-level address through the guard (as custom I/O of the context).
    int openTopLevel(AVFormatContext* context, const std::string& url);
    // Closes an input this guard opened.
    static void close(AVIOContext** input);

    bool refused() const { return refused_.load(); }
    int refusalCode() const { return refusalCode_; }
    std::string refusal() const;

private:
    struct CountedInput;
    static int open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    static int closeHook(AVFormatContext* s, AVIOContext* pb);
    static int interrupted(void* opaque);
    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    bool allowed(const std::string& url) const;
    bool stalled();
    void refuse(int code, const std::string& why);
    void refuseOffline();

    const std::string protocols_;
    const std::string allowedOrigin_;
    const std::int64_t maxPlaylistBytes_;
    const std::atomic<bool>& cancelled_;
    const char* networkTimeout_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::chrono::steady_clock::duration stallLimit_{};
    std::atomic<std::chrono::steady_clock::rep> lastData_{0};
    std::atomic<bool> refused_{false};
    // It opened an address outside the app: the phone's network switch cuts it.
    std::atomic<bool> outside_{false};
    int refusalCode_ = 0;
    mutable std::mutex mutex_;
    std::string refusal_;
};

}  // namespace platform::media
