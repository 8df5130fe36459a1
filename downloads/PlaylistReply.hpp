#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The server's answer to the playlist action ("parseM3u8"), read apart
// from the transfer it starts: status "200" (as text), "data" the segment
// addresses in playing order, "m3u8" the playlist's text.
struct PlaylistReply {
    std::vector<std::string> segmentUrls;  // an element that is no text reads as ""
    std::optional<std::string> m3u8;
};

// Why a reply starts no download: `Failed` is a refusal or a reply that is
// not one (the download fails); `Empty` names no segment (nothing happens).
enum class PlaylistReplyError { Failed, Empty };

using PlaylistReplyResult = std::variant<PlaylistReply, PlaylistReplyError>;

PlaylistReplyResult parsePlaylistReply(const nlohmann::json& reply);
PlaylistReplyResult parsePlaylistReply(std::string_view bytes);
