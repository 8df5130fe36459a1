#pragma once
#include <cstddef>
#include <optional>
#include <string>

// The playlist kept beside a downloaded HLS video's segments. It must name
// only those stored files: the local server plays it offline, and a name
// of anything else would be fetched from wherever it points.
class StoredPlaylist {
public:
    // The server's playlist text with its n-th segment line replaced by
    // the n-th stored name ("0.ts", "1.ts", ...), every other line kept as
    // it came. Nothing when the text cannot name only the stored files:
    // it has another number of segment lines than the list, is a list of
    // variant playlists, or has a tag naming an address of its own (a key,
    // an initialisation section, another rendition).
    static std::optional<std::string> fromServerText(const std::string& text, std::size_t segmentCount);
};
