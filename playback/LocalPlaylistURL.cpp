/*
 * Builds the loopback addresses for offline HLS playback: first the origin from host and port,
 * then the video's cache folder and playlist file name.
 */
#include "playback/LocalPlaylistURL.hpp"

#include "core/util/VideoCacheLayout.hpp"

std::string LocalPlaylistOrigin(std::uint16_t port) {
    return std::string("http://") + kLocalPlaylistHost + ":" + std::to_string(port) + "/";
}

std::string LocalPlaylistURL(std::uint16_t port, const std::string& videoId) {
    return LocalPlaylistOrigin(port) + VideoCacheLayout::name(videoId) + "/" + VideoCacheLayout::kPlaylistFileName;
}
