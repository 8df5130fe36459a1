#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sampleserver {

// The media the sample videos play: mp4 files and HLS streams made of
// deterministic bytes at start-up, so nothing large lives in the repository.
class MediaLibrary {
public:
    struct HlsStream {
        std::vector<std::string> segments;  // segment n is served as "n.ts"
        int segmentSeconds = 10;
    };

    // Reads the "mp4" and "hls" lists of media.json; nullopt with a reason
    // when an entry is malformed or asks for more bytes than a sample needs.
    static std::optional<MediaLibrary> fromJson(const nlohmann::json& doc, std::string& error);

    const std::string* mp4(const std::string& name) const;
    const HlsStream* hls(const std::string& name) const;

    // Playlist naming the segments "0.ts", "1.ts", ... in order, relative to
    // the playlist's folder, so a downloaded copy plays from disk unchanged.
    static std::string playlistText(const HlsStream& stream);

    // Bytes of `size` made from `name` alone: the same name gives the same bytes.
    static std::string deterministicBytes(const std::string& name, std::size_t size);

    static bool isSafeName(const std::string& name);

private:
    std::map<std::string, std::string> mp4s_;
    std::map<std::string, HlsStream> streams_;
};

}  // namespace sampleserver
