/*
 * Reads a medium ahead of playback on its own thread, without decoding, to learn its duration and
 * how far it is buffered. The constructor starts run. run opens the address (or the in-memory
 * bytes) through a GuardedInput and reports opened with the duration. It then sleeps on the
 * condition variable until readUntil, seek or cancel gives it work, reads packets until the
 * buffered time reaches the target or the end, and reports progress tagged with the seek epoch.
 * The public calls only change state under the mutex and wake the thread; the destructor cancels
 * and joins.
 */
#include "platform/media/MediaReader.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>

#include "platform/media/GuardedInput.hpp"
#include "platform/media/MediaLibraries.hpp"

namespace platform::media {

namespace {

// Microseconds without progress before a network read fails.
constexpr const char* kNetworkTimeout = "15000000";

// Counts readers whose thread has not yet finished run; each thread decrements it once run
// returns.
std::atomic<std::size_t> liveReaders{0};

// Bytes in memory as a seekable stream for libavformat.
struct MemorySource {
    std::shared_ptr<const std::string> bytes;
    std::int64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<MemorySource*>(opaque);
        const auto length = std::int64_t(self->bytes->size());
        // At or past the end the read reports end of file.
        if (self->position >= length) return AVERROR_EOF;
        // Example: with 100 bytes, position 90 and a request of 32768, this copies 10.
        const int n = int(std::min<std::int64_t>(size, length - self->position));
        std::memcpy(buffer, self->bytes->data() + self->position, std::size_t(n));
        self->position += n;
        return n;
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemorySource*>(opaque);
        const auto length = std::int64_t(self->bytes->size());
        if (whence & AVSEEK_SIZE) return length;
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = self->position; break;
            case SEEK_END: base = length; break;
            default: return AVERROR(EINVAL);
        }
        // Rejects overflow and negative positions, for example SEEK_END with -200 on 100 bytes. A
        // position past the end is allowed, and reading there gives end of file.
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
        self->position = base + offset;
        return self->position;
    }
};

constexpr int kMemoryBufferSize = 32 * 1024;

struct Input {
    AVFormatContext* context = nullptr;
    AVIOContext* topLevel = nullptr;  // ours: the context does not close it
    AVPacket* packet = nullptr;
    AVIOContext* memoryIo = nullptr;  // owned here: closing the input leaves custom I/O alone
    ~Input() {
        av_packet_free(&packet);
        if (context) avformat_close_input(&context);
        if (memoryIo) {
            av_freep(&memoryIo->buffer);
            avio_context_free(&memoryIo);
        }
        GuardedInput::close(&topLevel);
    }
};

}  // namespace

// The thread starts in the body, after every member has been initialised, because run reads them.
MediaReader::MediaReader(std::string address, Events events, double readUntil, std::string allowedOrigin,
                         double stallSeconds)
    : address_(std::move(address)),
      allowedOrigin_(std::move(allowedOrigin)),
      stallSeconds_(stallSeconds),
      events_(std::move(events)),
      readUntil_(readUntil) {
    ++liveReaders;
    thread_ = std::thread([this] {
        run();
        --liveReaders;
    });
}

MediaReader::~MediaReader() {
    // Cancelling first wakes the wait in run and trips the guard's interrupt, which reads
    // cancelled_, so a blocked read ends and join returns.
    cancel();
    if (thread_.joinable()) thread_.join();
}

MediaReader::MediaReader(std::shared_ptr<const std::string> bytes, Events events, double readUntil)
    : memory_(std::move(bytes)), events_(std::move(events)), readUntil_(readUntil) {
    // A null buffer becomes an empty string, so MemorySource always has a string to measure.
    if (!memory_) memory_ = std::make_shared<const std::string>();
    ++liveReaders;
    thread_ = std::thread([this] {
        run();
        --liveReaders;
    });
}

std::size_t MediaReader::liveCount() { return liveReaders.load(); }

void MediaReader::readUntil(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only ever extends the target: 30 followed by 20 keeps 30.
    if (seconds <= readUntil_) return;
    readUntil_ = seconds;
    cv_.notify_all();
}

std::uint64_t MediaReader::seek(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Seek positions below 0 clamp to 0.
    seekTo_ = std::max(0.0, seconds);
    // Raises the target to the seek point so the loop reads from there.
    readUntil_ = std::max(readUntil_, *seekTo_);
    cv_.notify_all();
    // The new epoch, for example 4 after 3. run tags its progress with the epoch it last saw when
    // waking, so the caller can drop reports from older seeks.
    return ++epoch_;
}

void MediaReader::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    cv_.notify_all();
}

void MediaReader::run() {
    initialiseMediaLibraries();
    const bool network = !memory_ && isNetworkAddress(address_);
    // Other than memory, only http(s) addresses and absolute paths are accepted.
    if (!memory_ && !network && (address_.empty() || address_.front() != '/')) {
        if (events_.failed) events_.failed(AVERROR(EPROTONOSUPPORT), "unsupported address");
        return;
    }

    MemorySource source{memory_, 0};  // outlives the input that reads it
    // In memory nothing else may be opened: a list naming no protocol allows none.
    GuardedInput guard(memory_ ? "none" : network ? kNetworkProtocols : kFileProtocols, allowedOrigin_,
                       kMaxPlaylistBytes, cancelled_, kNetworkTimeout);
    // A refusal of the guard is what went wrong, whatever libavformat made of it.
    auto fail = [&](int rc) {
        // A refusal is reported even after a cancel; a cancel with no refusal stays silent.
        if (guard.refused()) {
            if (events_.failed) events_.failed(guard.refusalCode(), guard.refusal());
        } else if (!cancelled_ && events_.failed) {
            events_.failed(rc, describeMediaError(rc));
        }
    };

    Input in;
    in.context = avformat_alloc_context();
    in.packet = av_packet_alloc();
    if (!in.context || !in.packet) {
        if (events_.failed) events_.failed(AVERROR(ENOMEM), describeMediaError(AVERROR(ENOMEM)));
        return;
    }
    guard.install(in.context);
    // Only a network read can stall; the stall clock starts here.
    if (network) guard.setStallLimit(stallSeconds_);
    // AV_TIME_BASE is one second, so probing analyses at most one second of media.
    in.context->max_analyze_duration = AV_TIME_BASE;

    // A plain path goes to the file protocol whatever characters it holds.
    const std::string url = memory_ ? std::string() : network ? address_ : "file:" + address_;
    int rc = 0;
    // Memory is read through custom I/O with an empty URL; the Input destructor frees it.
    if (memory_) {
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kMemoryBufferSize));
        in.memoryIo = buffer ? avio_alloc_context(buffer, kMemoryBufferSize, 0, &source, &MemorySource::read,
                                                  nullptr, &MemorySource::seek)
                             : nullptr;
        if (!in.memoryIo) {
            av_free(buffer);
            if (events_.failed) events_.failed(AVERROR(ENOMEM), describeMediaError(AVERROR(ENOMEM)));
            return;
        }
        in.context->pb = in.memoryIo;
        in.context->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        rc = guard.openTopLevel(in.context, url);
        if (rc < 0) {
            fail(rc);
            return;
        }
        in.topLevel = in.context->pb;
    }
    AVDictionary* options = nullptr;
    if (memory_) av_dict_set(&options, "protocol_whitelist", "none", 0);
    // The guard's inputs are not libavformat's own, which an HLS demuxer
    // that keeps its connections alive would need.
    av_dict_set(&options, "http_persistent", "0", 0);
    rc = avformat_open_input(&in.context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        in.context = nullptr;  // freed by the failed open
        fail(rc);
        return;
    }
    rc = avformat_find_stream_info(in.context, nullptr);
    // A refusal during probing fails the open even when probing itself succeeded.
    if (rc < 0 || guard.refused()) {
        fail(rc);
        return;
    }
    AVFormatContext* ctx = in.context;
    // An unknown or non-positive duration is reported as 0.
    const double duration = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0.0;
    const std::int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    if (events_.opened) events_.opened(duration);

    double buffered = 0;
    bool ended = false;
    bool anyPacket = false;  // since opening: seeks do not count
    std::uint64_t epoch = 0;
    for (;;) {
        std::optional<double> seekTo;
        double target = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Wakes for a cancel or a seek, or for unread target while not at the end. Example:
            // buffered 10 and target 30 wakes it; once at the end, only a seek or a cancel does.
            cv_.wait(lock, [&] { return cancelled_ || seekTo_ || (!ended && buffered < readUntil_); });
            if (cancelled_) return;
            seekTo = seekTo_;
            seekTo_.reset();
            // The epoch is captured together with the seek, so progress refers to the newest seek
            // seen here.
            epoch = epoch_;
            target = readUntil_;
        }
        guard.resumeReading();  // the pause was ours, not the server's
        if (seekTo) {
            // Example: a seek to 12.5 s with a start of 1000000 gives ts 13500000 microseconds.
            const std::int64_t ts = start + std::int64_t(*seekTo * AV_TIME_BASE);
            // First tries a position at or before ts. If that fails, any position from ts on is
            // accepted.
            if (avformat_seek_file(ctx, -1, INT64_MIN, ts, ts, 0) < 0) {
                avformat_seek_file(ctx, -1, INT64_MIN, ts, INT64_MAX, 0);
            }
            // buffered restarts at the seek point, whatever position the demuxer actually landed
            // on.
            buffered = *seekTo;
            ended = false;
        }
        while (buffered < target && !ended) {
            rc = av_read_frame(ctx, in.packet);
            // The read may have returned because the interrupt saw the cancel; that is a silent
            // stop.
            if (cancelled_) return;
            if (guard.refused()) {
                fail(rc);
                return;
            }
            // End of file with no packet read since opening; packets read before a seek still
            // count.
            if (rc == AVERROR_EOF && !anyPacket) {
                // A container with a duration but no data in it: nothing to play.
                if (events_.failed) events_.failed(AVERROR_INVALIDDATA, "no media data");
                return;
            }
            if (rc == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (rc < 0) {
                fail(rc);
                return;
            }
            anyPacket = true;
            const AVStream* stream = ctx->streams[in.packet->stream_index];
            // A packet with neither pts nor dts does not advance buffered.
            std::int64_t pts = in.packet->pts != AV_NOPTS_VALUE ? in.packet->pts : in.packet->dts;
            if (pts != AV_NOPTS_VALUE) {
                // Example: time base 1/90000, pts 90000 and duration 4500 give end 94500, which is
                // 1050000 microseconds, or 1.05 s with a start of 0.
                std::int64_t end = pts + std::max<std::int64_t>(in.packet->duration, 0);
                std::int64_t us = av_rescale_q(end, stream->time_base, AV_TIME_BASE_Q) - start;
                // max keeps packets that arrive out of order from lowering the buffered time.
                buffered = std::max(buffered, double(us) / AV_TIME_BASE);
            }
            av_packet_unref(in.packet);
            // Checked under the mutex after each packet, so a new seek stops reading at the old
            // position at once.
            std::lock_guard<std::mutex> lock(mutex_);
            if (seekTo_) break;  // read no further into the old place
        }
        // Nothing is reported before the first packet: until then nothing plays.
        if (anyPacket && events_.progress) events_.progress(epoch, buffered, ended);
    }
}

}  // namespace platform::media
