/*
 * Sets up the media libraries once per process and turns their error codes into text.
 */
#include "platform/media/MediaLibraries.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace platform::media {

void initialiseMediaLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Silences all library log output.
        av_log_set_level(AV_LOG_QUIET);
        avformat_network_init();
    });
}

std::string describeMediaError(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace platform::media
