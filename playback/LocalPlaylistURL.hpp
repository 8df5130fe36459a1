#pragma once
#include <cstdint>
#include <string>

// Where a downloaded HLS video plays from: the page's own static server on
// the loopback host, the video's download folder, its stored playlist.
// "http://localhost:<port>/<MD5 of the video id>/index.m3u8"
std::string LocalPlaylistURL(std::uint16_t port, const std::string& videoId);
// "http://localhost:<port>/": everything an offline HLS video may be read from.
std::string LocalPlaylistOrigin(std::uint16_t port);

// The loopback host's name in those addresses (the server listens on
// 127.0.0.1, which this name resolves to).
inline constexpr const char* kLocalPlaylistHost = "localhost";
