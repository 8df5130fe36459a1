/*
 * Wraps every AVIOContext a demuxer opens in an outer context whose read and seek callbacks
 * forward to the real one, so all bytes pass through the guard. install points the format
 * context's open, close and interrupt hooks at the static functions here. open checks the origin
 * and the network gate, forces the protocol whitelist and network timeout, then builds the wrapper
 * around a CountedInput. read counts bytes and sniffs the first seven for the playlist mark,
 * refusing a playlist that grows past its limit. interrupted turns a refusal, cancel, deadline or
 * stall into an abort, and the first refusal is the one kept.
 */
#include "platform/media/GuardedInput.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform::media {

namespace {

// Size of the buffer each outer context reads through.
constexpr int kBufferSize = 32 * 1024;
constexpr const char* kPlaylistMagic = "#EXTM3U";
// Length of kPlaylistMagic, the number of leading bytes compared.
constexpr int kMagicLength = 7;

}  // namespace

// One opened input: the real one inside, the bytes read so far, and
// whether its first bytes say it is a playlist.
struct GuardedInput::CountedInput {
    AVIOContext* inner = nullptr;
    GuardedInput* guard = nullptr;
    std::int64_t bytes = 0;
    // Collects the first bytes across reads, because a single read may deliver fewer than seven.
    char head[kMagicLength] = {};
    int headLength = 0;
    // Decided once, when head fills: an input shorter than seven bytes is never treated as a
    // playlist.
    bool playlist = false;
};

GuardedInput::GuardedInput(std::string protocols, std::string allowedOrigin, std::int64_t maxPlaylistBytes,
                           const std::atomic<bool>& cancelled, const char* networkTimeout)
    : protocols_(std::move(protocols)),
      allowedOrigin_(std::move(allowedOrigin)),
      maxPlaylistBytes_(maxPlaylistBytes),
      cancelled_(cancelled),
      networkTimeout_(networkTimeout) {}

void GuardedInput::install(AVFormatContext* context) {
    // Nested contexts (an HLS playlist's) keep this opaque.
    context->opaque = this;
    context->io_open = &GuardedInput::open;
    context->io_close2 = &GuardedInput::closeHook;
    // The same callback is handed to avio_open2 for every inner input, so blocking reads inside
    // those inputs stop too.
    context->interrupt_callback.callback = &GuardedInput::interrupted;
    context->interrupt_callback.opaque = this;
}

// The context's pb is a guarded wrapper, and the custom-I/O flag stops avformat_close_input from
// closing it. The caller keeps pb and frees it with close.
int GuardedInput::openTopLevel(AVFormatContext* context, const std::string& url) {
    AVIOContext* input = nullptr;
    int rc = open(context, &input, url.c_str(), AVIO_FLAG_READ, nullptr);
    if (rc < 0) return rc;
    context->pb = input;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    return 0;
}

std::string GuardedInput::refusal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusal_;
}

void GuardedInput::refuse(int code, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first refusal is kept, so the reported reason is the first cause rather than a
    // consequence of the abort.
    if (refused_) return;
    refusal_ = why;
    refusalCode_ = code;
    refused_ = true;
}

void GuardedInput::refuseOffline() {
    refuse(AVERROR(ENETUNREACH), http::urlErrorDescription(kURLErrorNotConnectedToInternet));
}

bool GuardedInput::allowed(const std::string& url) const {
    // With an empty origin every address passes.
    if (allowedOrigin_.empty()) return true;
    // An encrypted segment is opened as "crypto+<its address>".
    std::string address = url.starts_with("crypto+") ? url.substr(7) : url;
    return address.starts_with(allowedOrigin_);
}

// The limit is stored as steady_clock ticks; a negative value becomes 0, which means never. The
// clock then starts from now.
void GuardedInput::setStallLimit(double seconds) {
    stallLimit_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
    resumeReading();
}

// Stored as a raw tick count in an atomic, so interrupted can compare against it without the
// mutex.
void GuardedInput::resumeReading() { lastData_ = std::chrono::steady_clock::now().time_since_epoch().count(); }

// Example: with a 20 s limit and the last byte 25 s ago, this records "no media data for 20 s" and
// makes the interrupt abort.
bool GuardedInput::stalled() {
    if (stallLimit_.count() <= 0) return false;
    const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - lastData_.load();
    if (since < stallLimit_.count()) return false;
    const double seconds = std::chrono::duration<double>(stallLimit_).count();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    refuse(AVERROR(ETIMEDOUT), std::string("no media data for ") + limit + " s");
    return true;
}

// libavformat polls this during blocking work, and a nonzero return aborts it. The network switch
// is checked only after an address outside the app has been opened.
int GuardedInput::interrupted(void* opaque) {
    auto* guard = static_cast<GuardedInput*>(opaque);
    if (guard->outside_.load() && NetworkGate::isOff()) guard->refuseOffline();
    return guard->cancelled_.load() || guard->refused_.load() || guard->pastDeadline() || guard->stalled() ? 1 : 0;
}

// The order matters: once refused, nothing new opens. AVERROR_EXIT reports this as an abort rather
// than a new error.
int GuardedInput::open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    auto* guard = static_cast<GuardedInput*>(s->opaque);
    if (guard->refused()) return AVERROR_EXIT;
    if (!guard->allowed(url)) {
        guard->refuse(AVERROR(EPERM), std::string("address outside ") + guard->allowedOrigin_);
        return AVERROR(EPERM);
    }
    // The "http" prefix also covers https.
    if (const std::string_view u = url; u.starts_with("http") || u.starts_with("crypto+http")) {
        std::string address = u.starts_with("crypto+") ? std::string(u.substr(7)) : std::string(u);
        // Marks the guard so that a later network switch-off is caught by interrupted while
        // reading.
        if (!NetworkGate::isOwnServer(address)) guard->outside_ = true;
        if (NetworkGate::refuses(address)) {
            guard->refuseOffline();
            return AVERROR(ENETUNREACH);
        }
    }
    // Every open keeps to the reader's protocols, and every network read
    // has a time-out, also a segment's.
    AVDictionary* own = nullptr;
    // Writes into the caller's options when it passes some; otherwise uses a temporary dictionary
    // that is freed after the open.
    AVDictionary** opts = options ? options : &own;
    av_dict_set(opts, "protocol_whitelist", guard->protocols_.c_str(), 0);
    if (const std::string_view u = url; u.starts_with("http") || u.starts_with("crypto+http")) {
        // AV_DICT_DONT_OVERWRITE keeps a timeout the caller already set.
        av_dict_set(opts, "rw_timeout", guard->networkTimeout_, AV_DICT_DONT_OVERWRITE);
    }
    AVIOContext* inner = nullptr;
    int rc = avio_open2(&inner, url, flags, &s->interrupt_callback, opts);
    av_dict_free(&own);
    if (rc < 0) return rc;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // counted is owned by the outer context through its opaque and is deleted in close.
    auto* counted = new CountedInput{inner, guard};
    AVIOContext* outer =
        buffer ? avio_alloc_context(buffer, kBufferSize, 0, counted, &GuardedInput::read, nullptr, &GuardedInput::seek)
               : nullptr;
    // Undoes the steps in reverse order so that a failed allocation leaks neither the buffer, the
    // record nor the inner input.
    if (!outer) {
        av_free(buffer);
        delete counted;
        avio_close(inner);
        return AVERROR(ENOMEM);
    }
    // Copies the inner input's seekability so the demuxer knows whether seeking works.
    outer->seekable = inner->seekable;
    outer->av_class = nullptr;  // no options to look up in here
    *pb = outer;
    return 0;
}

// The io_close2 hook; it always reports success.
int GuardedInput::closeHook(AVFormatContext*, AVIOContext* pb) {
    close(&pb);
    return 0;
}

void GuardedInput::close(AVIOContext** input) {
    if (!input || !*input) return;
    AVIOContext* outer = *input;
    // Recognises its own wrapper by the read callback; any other context is closed as plain I/O.
    if (outer->read_packet == &GuardedInput::read) {
        auto* counted = static_cast<CountedInput*>(outer->opaque);
        avio_close(counted->inner);
        delete counted;
        // Frees the context's current buffer, which may not be the one given to
        // avio_alloc_context.
        av_freep(&outer->buffer);
        avio_context_free(&outer);
    } else {
        avio_close(outer);
    }
    *input = nullptr;
}

int GuardedInput::read(void* opaque, std::uint8_t* buffer, int size) {
    auto* counted = static_cast<CountedInput*>(opaque);
    int n = avio_read_partial(counted->inner, buffer, size);
    // Zero bytes is reported as end of file.
    if (n <= 0) return n == 0 ? AVERROR_EOF : n;
    counted->guard->resumeReading();
    // Example: a first read of 4 bytes fills head to 4, and a next read of 10 bytes copies 3 more
    // and makes the comparison.
    if (counted->headLength < kMagicLength) {
        int take = std::min(n, kMagicLength - counted->headLength);
        std::memcpy(counted->head + counted->headLength, buffer, std::size_t(take));
        counted->headLength += take;
        if (counted->headLength == kMagicLength) {
            counted->playlist = std::memcmp(counted->head, kPlaylistMagic, kMagicLength) == 0;
        }
    }
    counted->bytes += n;
    // The count includes the first bytes and applies only once the mark has been seen.
    if (counted->playlist && counted->bytes > counted->guard->maxPlaylistBytes_) {
        counted->guard->refuse(AVERROR(EFBIG), "playlist longer than " +
                                                    std::to_string(counted->guard->maxPlaylistBytes_) + " bytes");
        return AVERROR(EFBIG);
    }
    return n;
}

std::int64_t GuardedInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* counted = static_cast<CountedInput*>(opaque);
    // A size query goes straight to the inner input.
    if (whence & AVSEEK_SIZE) return avio_size(counted->inner);
    // AVSEEK_FORCE is stripped before the request is passed on.
    std::int64_t position = avio_seek(counted->inner, offset, whence & ~AVSEEK_FORCE);
    // The byte count follows the position, so seeking back to 0 resets a playlist's count.
    if (position >= 0) counted->bytes = position;
    return position;
}

}  // namespace platform::media
