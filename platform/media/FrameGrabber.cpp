#include "platform/media/FrameGrabber.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/media/GuardedInput.hpp"
#include "platform/media/MediaLibraries.hpp"
#include "platform/media/MediaReader.hpp"

namespace platform::media {

namespace {

// Everything one grab holds, released in order whatever step it ended at.
struct Decoding {
    AVFormatContext* context = nullptr;
    AVIOContext* topLevel = nullptr;  // the guard's: the context does not close it
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* shown = nullptr;  // the picture to give, once there is one
    bool hasShown = false;
    ~Decoding() {
        av_frame_free(&shown);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (context) avformat_close_input(&context);
        GuardedInput::close(&topLevel);
    }
};

// Takes what the decoder has ready. True once the picture is known: the
// first one after `target` ends the search (the one before it is shown).
bool takePictures(Decoding& d, std::int64_t target) {
    while (avcodec_receive_frame(d.codec, d.decoded) == 0) {
        const std::int64_t pts = d.decoded->best_effort_timestamp;
        const bool after = pts != AV_NOPTS_VALUE && pts > target;
        if (after && d.hasShown) {
            av_frame_unref(d.decoded);
            return true;
        }
        av_frame_unref(d.shown);
        av_frame_move_ref(d.shown, d.decoded);
        d.hasShown = true;
        if (after) return true;
    }
    return false;
}

}  // namespace

FrameGrabber::FrameGrabber(std::string allowedOrigin, double timeLimit)
    : allowedOrigin_(std::move(allowedOrigin)), timeLimit_(std::max(0.0, timeLimit)) {}

GrabbedFrame FrameGrabber::grab(const std::string& address, double seconds) const {
    initialiseMediaLibraries();
    const bool network = isNetworkAddress(address);
    if (!network && (address.empty() || address.front() != '/'))
        return Error{kFrameGrabErrorDomain, kFrameUnreadable, "unsupported address"};

    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeLimit_));
    // A network read gives up at the limit too, in microseconds.
    const std::string networkTimeout = std::to_string(std::max<std::int64_t>(1, std::llround(timeLimit_ * 1e6)));
    const std::atomic<bool> neverCancelled{false};
    GuardedInput guard(network ? kNetworkProtocols : kFileProtocols, allowedOrigin_, MediaReader::kMaxPlaylistBytes,
                       neverCancelled, networkTimeout.c_str());
    guard.setDeadline(std::chrono::steady_clock::now() + limit);
    // What ended a grab early: the guard's refusal or the clock first, as
    // libavformat reports either as whatever it was doing then.
    auto fail = [&](long code, const std::string& why) -> GrabbedFrame {
        if (guard.refused()) return Error{kFrameGrabErrorDomain, kFrameRefused, guard.refusal()};
        if (guard.pastDeadline())
            return Error{kFrameGrabErrorDomain, kFrameTimedOut, "no picture within " + std::to_string(timeLimit_) + " s"};
        return Error{kFrameGrabErrorDomain, code, why};
    };

    Decoding d;
    d.context = avformat_alloc_context();
    d.packet = av_packet_alloc();
    d.decoded = av_frame_alloc();
    d.shown = av_frame_alloc();
    if (!d.context || !d.packet || !d.decoded || !d.shown) return fail(kFrameUnreadable, describeMediaError(AVERROR(ENOMEM)));
    guard.install(d.context);
    d.context->max_analyze_duration = AV_TIME_BASE;

    // A plain path goes to the file protocol whatever characters it holds.
    const std::string url = network ? address : "file:" + address;
    int rc = guard.openTopLevel(d.context, url);
    if (rc < 0) return fail(kFrameUnreadable, describeMediaError(rc));
    d.topLevel = d.context->pb;
    AVDictionary* options = nullptr;
    // The guard's inputs are not libavformat's own, which an HLS demuxer
    // that keeps its connections alive would need.
    av_dict_set(&options, "http_persistent", "0", 0);
    rc = avformat_open_input(&d.context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        d.context = nullptr;  // freed by the failed open
        return fail(kFrameUnreadable, describeMediaError(rc));
    }
    rc = avformat_find_stream_info(d.context, nullptr);
    if (rc < 0 || guard.refused()) return fail(kFrameUnreadable, describeMediaError(rc));

    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(d.context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return fail(kFrameNoPicture, "no video in the media");
    AVStream* stream = d.context->streams[index];
    for (unsigned i = 0; i < d.context->nb_streams; ++i)
        if (int(i) != index) d.context->streams[i]->discard = AVDISCARD_ALL;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0)
        return fail(kFrameNoPicture, "no decoder for the video");
    d.codec->thread_count = 1;  // one picture: threads would only cost their start
    rc = avcodec_open2(d.codec, decoder, nullptr);
    if (rc < 0) return fail(kFrameNoPicture, describeMediaError(rc));

    // Times from the media's start, as the player counts them.
    const std::int64_t start = d.context->start_time != AV_NOPTS_VALUE ? d.context->start_time : 0;
    const std::int64_t at = start + std::llround(std::max(0.0, seconds) * AV_TIME_BASE);
    // To the key picture at or before the time; where it cannot seek, from the start.
    avformat_seek_file(d.context, -1, INT64_MIN, at, at, 0);
    const std::int64_t target = av_rescale_q(at, AV_TIME_BASE_Q, stream->time_base);

    bool known = false;
    while (!known) {
        rc = av_read_frame(d.context, d.packet);
        if (guard.refused() || guard.pastDeadline()) return fail(kFrameUnreadable, describeMediaError(rc));
        if (rc < 0) {
            // The end (or a read that broke off): what the decoder still holds.
            avcodec_send_packet(d.codec, nullptr);
            takePictures(d, target);
            break;
        }
        if (d.packet->stream_index == index) {
            // A damaged packet is skipped, as a player would.
            avcodec_send_packet(d.codec, d.packet);
            known = takePictures(d, target);
        }
        av_packet_unref(d.packet);
    }
    if (!d.hasShown) return fail(kFrameNoPicture, rc < 0 && rc != AVERROR_EOF ? describeMediaError(rc) : "no picture decodes");

    const AVFrame* picture = d.shown;
    const int width = picture->width, height = picture->height;
    const AVRational sar = picture->sample_aspect_ratio;
    const int shownWidth =
        sar.num > 0 && sar.den > 0 ? std::max(1, int(std::lround(double(width) * sar.num / sar.den))) : width;
    if (width <= 0 || height <= 0) return fail(kFrameNoPicture, "an empty picture");
    if (std::uint64_t(shownWidth) * std::uint64_t(height) > kMaxPixels)
        return fail(kFrameTooLarge, std::to_string(shownWidth) + "x" + std::to_string(height) + " is too large");
    SwsContext* scaler = sws_getContext(width, height, AVPixelFormat(picture->format), shownWidth, height,
                                        AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return fail(kFrameNoPicture, "a picture format that cannot be converted");
    auto bitmap = std::make_shared<ui::Bitmap>();
    bitmap->width = shownWidth;
    bitmap->height = height;
    bitmap->rgba.resize(std::size_t(shownWidth) * std::size_t(height) * 4);
    std::uint8_t* planes[4] = {bitmap->rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {shownWidth * 4, 0, 0, 0};
    const int rows = sws_scale(scaler, picture->data, picture->linesize, 0, height, planes, strides);
    sws_freeContext(scaler);
    if (rows != height) return fail(kFrameNoPicture, "the picture could not be converted");
    return std::shared_ptr<const ui::Bitmap>(std::move(bitmap));
}

}  // namespace platform::media
