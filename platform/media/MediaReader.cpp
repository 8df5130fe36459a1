#include "platform/media/MediaReader.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

constexpr const char* kNetworkProtocols = "http,https,tcp,tls,crypto";
constexpr const char* kFileProtocols = "file,crypto";
// Microseconds without progress before a network read fails.
constexpr const char* kNetworkTimeout = "15000000";

std::atomic<std::size_t> liveReaders{0};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

int interrupted(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

std::string describe(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        avformat_network_init();
    });
}

// Bytes in memory as a seekable stream for libavformat.
struct MemorySource {
    std::shared_ptr<const std::string> bytes;
    std::int64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<MemorySource*>(opaque);
        const auto length = std::int64_t(self->bytes->size());
        if (self->position >= length) return AVERROR_EOF;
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
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
        self->position = base + offset;
        return self->position;
    }
};

constexpr int kMemoryBufferSize = 32 * 1024;

struct Input {
    AVFormatContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVIOContext* memoryIo = nullptr;  // owned here: closing the input leaves custom I/O alone
    ~Input() {
        av_packet_free(&packet);
        if (context) avformat_close_input(&context);
        if (memoryIo) {
            av_freep(&memoryIo->buffer);
            avio_context_free(&memoryIo);
        }
    }
};

}  // namespace

MediaReader::MediaReader(std::string address, Events events, double readUntil)
    : address_(std::move(address)), events_(std::move(events)), readUntil_(readUntil) {
    ++liveReaders;
    thread_ = std::thread([this] {
        run();
        --liveReaders;
    });
}

MediaReader::~MediaReader() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

MediaReader::MediaReader(std::shared_ptr<const std::string> bytes, Events events, double readUntil)
    : memory_(std::move(bytes)), events_(std::move(events)), readUntil_(readUntil) {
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
    if (seconds <= readUntil_) return;
    readUntil_ = seconds;
    cv_.notify_all();
}

std::uint64_t MediaReader::seek(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    seekTo_ = std::max(0.0, seconds);
    readUntil_ = std::max(readUntil_, *seekTo_);
    cv_.notify_all();
    return ++epoch_;
}

void MediaReader::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    cv_.notify_all();
}

void MediaReader::run() {
    initialiseOnce();
    const bool network = !memory_ && (startsWith(address_, "http://") || startsWith(address_, "https://"));
    if (!memory_ && !network && (address_.empty() || address_.front() != '/')) {
        if (events_.failed) events_.failed(AVERROR(EPROTONOSUPPORT), "unsupported address");
        return;
    }

    MemorySource source{memory_, 0};  // outlives the input that reads it
    Input in;
    in.context = avformat_alloc_context();
    in.packet = av_packet_alloc();
    if (!in.context || !in.packet) {
        if (events_.failed) events_.failed(AVERROR(ENOMEM), describe(AVERROR(ENOMEM)));
        return;
    }
    in.context->interrupt_callback.callback = interrupted;
    in.context->interrupt_callback.opaque = &cancelled_;
    in.context->max_analyze_duration = AV_TIME_BASE;

    if (memory_) {
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kMemoryBufferSize));
        in.memoryIo = buffer ? avio_alloc_context(buffer, kMemoryBufferSize, 0, &source, &MemorySource::read,
                                                  nullptr, &MemorySource::seek)
                             : nullptr;
        if (!in.memoryIo) {
            av_free(buffer);
            if (events_.failed) events_.failed(AVERROR(ENOMEM), describe(AVERROR(ENOMEM)));
            return;
        }
        in.context->pb = in.memoryIo;
        in.context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }

    AVDictionary* options = nullptr;
    // In memory nothing else may be opened: a list naming no protocol allows none.
    av_dict_set(&options, "protocol_whitelist", memory_ ? "none" : network ? kNetworkProtocols : kFileProtocols, 0);
    if (network) av_dict_set(&options, "rw_timeout", kNetworkTimeout, 0);
    // A plain path goes to the file protocol whatever characters it holds.
    const std::string url = memory_ ? std::string() : network ? address_ : "file:" + address_;
    int rc = avformat_open_input(&in.context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        in.context = nullptr;  // freed by the failed open
        if (!cancelled_ && events_.failed) events_.failed(rc, describe(rc));
        return;
    }
    rc = avformat_find_stream_info(in.context, nullptr);
    if (rc < 0) {
        if (!cancelled_ && events_.failed) events_.failed(rc, describe(rc));
        return;
    }
    AVFormatContext* ctx = in.context;
    const double duration = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0.0;
    const std::int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    if (events_.opened) events_.opened(duration);

    double buffered = 0;
    bool ended = false;
    std::uint64_t epoch = 0;
    for (;;) {
        std::optional<double> seekTo;
        double target = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [&] { return cancelled_ || seekTo_ || (!ended && buffered < readUntil_); });
            if (cancelled_) return;
            seekTo = seekTo_;
            seekTo_.reset();
            epoch = epoch_;
            target = readUntil_;
        }
        if (seekTo) {
            const std::int64_t ts = start + std::int64_t(*seekTo * AV_TIME_BASE);
            if (avformat_seek_file(ctx, -1, INT64_MIN, ts, ts, 0) < 0) {
                avformat_seek_file(ctx, -1, INT64_MIN, ts, INT64_MAX, 0);
            }
            buffered = *seekTo;
            ended = false;
        }
        while (buffered < target && !ended) {
            rc = av_read_frame(ctx, in.packet);
            if (cancelled_) return;
            if (rc == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (rc < 0) {
                if (events_.failed) events_.failed(rc, describe(rc));
                return;
            }
            const AVStream* stream = ctx->streams[in.packet->stream_index];
            std::int64_t pts = in.packet->pts != AV_NOPTS_VALUE ? in.packet->pts : in.packet->dts;
            if (pts != AV_NOPTS_VALUE) {
                std::int64_t end = pts + std::max<std::int64_t>(in.packet->duration, 0);
                std::int64_t us = av_rescale_q(end, stream->time_base, AV_TIME_BASE_Q) - start;
                buffered = std::max(buffered, double(us) / AV_TIME_BASE);
            }
            av_packet_unref(in.packet);
            std::lock_guard<std::mutex> lock(mutex_);
            if (seekTo_) break;  // read no further into the old place
        }
        if (events_.progress) events_.progress(epoch, buffered, ended);
    }
}

}  // namespace platform::media
