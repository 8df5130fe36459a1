#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Where downloaded videos live: Caches/Video/<MD5 of the id>, a file with
// ".mp4" for a single-file download of type 1, a folder of "0.ts", "1.ts",
// ... and "index.m3u8" for an HLS download. Only whole files are ever at
// these paths; unfinished bytes are kept by the download operation
// elsewhere. The root is also the document root of the local HLS server.
class VideoCacheLayout {
public:
    static constexpr const char* kPlaylistFileName = "index.m3u8";

    static std::filesystem::path root();
    // Creates the root when nothing is there (not its parent folders).
    static bool createRootIfMissing(std::error_code& ec);
    // 32 lower-case hex digits of the MD5 of the id's UTF-8 bytes.
    static std::string name(const std::string& videoId);
    // The download's file or folder for a record of this type.
    static std::filesystem::path path(const std::string& videoId, std::int32_t type);
    // "%ld.ts" of the segment's position in the server's list.
    static std::string segmentFileName(std::int64_t index);
};
