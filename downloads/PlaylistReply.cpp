/*
 * Checks a reply and extracts its segment addresses and playlist text. The byte overload parses
 * the bytes, then defers to the JSON one.
 */
#include "downloads/PlaylistReply.hpp"

#include "platform/foundation/Json.hpp"

PlaylistReplyResult parsePlaylistReply(const nlohmann::json& reply) {
    if (!reply.is_object()) return PlaylistReplyError::Failed;
    auto status = reply.find("status");
    // Status must be the text "200"; the number 200 is refused.
    if (status == reply.end() || !status->is_string() || status->get<std::string>() != "200") {
        return PlaylistReplyError::Failed;
    }
    PlaylistReply parsed;
    auto data = reply.find("data");
    if (data != reply.end() && data->is_array()) {
        for (auto& item : *data) parsed.segmentUrls.push_back(item.is_string() ? item.get<std::string>() : std::string());
    }
    // A missing or non-array data field also ends up Empty, not Failed.
    if (parsed.segmentUrls.empty()) return PlaylistReplyError::Empty;
    auto text = reply.find("m3u8");
    if (text != reply.end() && text->is_string()) parsed.m3u8 = text->get<std::string>();
    return parsed;
}

PlaylistReplyResult parsePlaylistReply(std::string_view bytes) {
    return parsePlaylistReply(platform::json::parse(bytes));
}
