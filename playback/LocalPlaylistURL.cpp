#include "playback/LocalPlaylistURL.hpp"

#include "core/util/VideoCacheLayout.hpp"

std::string LocalPlaylistURL(std::uint16_t port, const std::string& videoId) {
    return std::string("http://") + kLocalPlaylistHost + ":" + std::to_string(port) + "/" +
           VideoCacheLayout::name(videoId) + "/" + VideoCacheLayout::kPlaylistFileName;
}
