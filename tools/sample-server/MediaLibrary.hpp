#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sampleserver {

// The media the sample videos play. An entry with a "file" (mp4) or a
// "folder" (HLS: index.m3u8 naming 0.ts, 1.ts, ... in order) is small real
// media read from the data folder (made by scripts/make-sample-media.sh);
// an entry with "bytes" (mp4) or "segments" (HLS) is deterministic bytes
// made at start-up, so large download payloads need no space in the
// repository (they do not play).
class MediaLibrary {
public:
    struct HlsStream {
        std::vector<std::string> segments;  // segment n is served as "n.ts"
        int segmentSeconds = 10;
        std::string playlist;  // a real stream's own playlist; empty: made from the segments
    };

    // Reads the "mp4" and "hls" lists of media.json; nullopt with a reason
    // when an entry is malformed, its files are missing or it asks for more
    // bytes than a sample needs. Relative "file" and "folder" paths are
    // taken from `dataDir`; neither may climb out of it.
    static std::optional<MediaLibrary> fromJson(const nlohmann::json& doc, std::string& error,
                                                const std::string& dataDir);

    const std::string* mp4(const std::string& name) const;
    const HlsStream* hls(const std::string& name) const;

    // Playlist naming the segments "0.ts", "1.ts", ... in order, relative to
    // the playlist's folder, so a downloaded copy plays from disk unchanged
    // (a real stream's own playlist, which names them so too).
    static std::string playlistText(const HlsStream& stream);

    // Bytes of `size` made from `name` alone: the same name gives the same bytes.
    static std::string deterministicBytes(const std::string& name, std::size_t size);

    static bool isSafeName(const std::string& name);

private:
    std::map<std::string, std::string> mp4s_;
    std::map<std::string, HlsStream> streams_;
};

}  // namespace sampleserver
