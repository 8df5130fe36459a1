/*
 * Builds the in-memory media set from media.json at start-up: each mp4 entry becomes one byte
 * string and each HLS entry a list of segment strings. Both are either read from files below the
 * data folder or generated from the entry's name, and are then found by name. fromJson stops at
 * the first bad entry. withinDataDir confines paths, and isSafeName limits names to letters,
 * digits, '-' and '_'. playlistText returns a read stream's own playlist or writes one from the
 * segment count.
 */
#include "tools/sample-server/MediaLibrary.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sampleserver {

namespace {

// Caps each read file, each generated mp4 and each generated segment at 16 MiB; a stream holds at
// most 200 segments.
constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr int kMaxSegments = 200;
constexpr std::size_t kTsPacket = 188;

// The start of an ISO media file, so tools that sniff the type see an mp4.
const std::string kMp4Header("\x00\x00\x00\x18" "ftypisom" "\x00\x00\x02\x00" "isomiso2", 24);

namespace fs = std::filesystem;

// A path below the data folder: relative, without "..".
std::optional<fs::path> withinDataDir(const std::string& dataDir, const std::string& relative) {
    // Refuses empty and absolute paths and any ".." part, e.g. "media/../x".
    fs::path rel(relative);
    if (relative.empty() || rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    return fs::path(dataDir) / rel;
}

// Reads the whole file and then drops it when it exceeds `limit`; also nullopt when the file
// cannot be opened.
std::optional<std::string> readFile(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

// A real stream: the folder's playlist must name "0.ts", "1.ts", ... in order.
std::optional<MediaLibrary::HlsStream> readHlsFolder(const fs::path& folder, std::string& why) {
    MediaLibrary::HlsStream stream;
    auto playlist = readFile(folder / "index.m3u8", kMaxFileBytes);
    if (!playlist || playlist->rfind("#EXTM3U", 0) != 0) {
        why = "no playlist in " + folder.string();
        return std::nullopt;
    }
    std::istringstream lines(*playlist);
    std::string line;
    while (std::getline(lines, line)) {
        // Tolerates CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // 22 is the length of the tag, so the number follows it; atoi gives 0 for non-numeric
        // text, which fails the check after the loop.
        if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) stream.segmentSeconds = std::atoi(line.c_str() + 22);
        if (line.empty() || line[0] == '#') continue;
        // Each URI line must be the next index, so the served name "n.ts" is the file that was
        // read as n; e.g. a first line of "1.ts" fails, and so does a 201st segment.
        if (line != std::to_string(stream.segments.size()) + ".ts" || stream.segments.size() >= std::size_t(kMaxSegments)) {
            why = "playlist of " + folder.string() + " must name 0.ts, 1.ts, ... in order";
            return std::nullopt;
        }
        auto bytes = readFile(folder / line, kMaxFileBytes);
        if (!bytes) {
            why = "cannot read " + (folder / line).string();
            return std::nullopt;
        }
        stream.segments.push_back(std::move(*bytes));
    }
    // Refused when no segment was listed or the target duration is missing or not positive.
    if (stream.segments.empty() || stream.segmentSeconds < 1) {
        why = "playlist of " + folder.string() + " names no segment";
        return std::nullopt;
    }
    // Kept verbatim so that playlistText serves it unchanged.
    stream.playlist = std::move(*playlist);
    return stream;
}

}  // namespace

// 1 to 64 ASCII letters, digits, '-' or '_': no slash, dot or space.
bool MediaLibrary::isSafeName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Each byte is the top 8 bits of the state after one multiply-add step, so the same name and size
// always give the same bytes, and a shorter size gives a prefix of a longer one.
std::string MediaLibrary::deterministicBytes(const std::string& name, std::size_t size) {
    std::uint32_t state = 2166136261u;  // FNV-1a of the name seeds the generator
    for (unsigned char c : name) state = (state ^ c) * 16777619u;
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = static_cast<char>(state >> 24);
    }
    return out;
}

std::optional<MediaLibrary> MediaLibrary::fromJson(const nlohmann::json& doc, std::string& error,
                                                   const std::string& dataDir) {
    MediaLibrary lib;
    if (!doc.is_object()) {
        error = "media.json: expected an object";
        return std::nullopt;
    }
    // A missing "mp4" or "hls" list counts as empty. A later entry whose name was already seen
    // replaces the earlier one.
    for (const auto& item : doc.value("mp4", nlohmann::json::array())) {
        std::string name = item.value("name", "");
        if (item.contains("file")) {
            auto path = withinDataDir(dataDir, item.value("file", ""));
            auto data = path ? readFile(*path, kMaxFileBytes) : std::nullopt;
            if (!isSafeName(name) || !data) {
                error = "media.json: bad mp4 entry or unreadable file " + item.dump();
                return std::nullopt;
            }
            lib.mp4s_[name] = std::move(*data);
            continue;
        }
        // A generated mp4 must be between the header's size and 16 MiB; an absent size reads as 0
        // and so fails.
        std::size_t bytes = item.value("bytes", std::size_t{0});
        if (!isSafeName(name) || bytes < kMp4Header.size() || bytes > kMaxFileBytes) {
            error = "media.json: bad mp4 entry " + item.dump();
            return std::nullopt;
        }
        std::string data = deterministicBytes(name, bytes);
        data.replace(0, kMp4Header.size(), kMp4Header);
        lib.mp4s_[name] = std::move(data);
    }
    for (const auto& item : doc.value("hls", nlohmann::json::array())) {
        std::string name = item.value("name", "");
        if (item.contains("folder")) {
            auto folder = withinDataDir(dataDir, item.value("folder", ""));
            std::string why = "bad folder";
            // why keeps "bad folder" when the path or name is refused before any reading.
            auto stream = folder && isSafeName(name) ? readHlsFolder(*folder, why) : std::nullopt;
            if (!stream) {
                error = "media.json: bad hls entry " + item.dump() + ": " + why;
                return std::nullopt;
            }
            lib.streams_[name] = std::move(*stream);
            continue;
        }
        // Generated HLS needs 1 to 200 segments of 188 bytes to 16 MiB each; segment_seconds
        // defaults to 10.
        int count = item.value("segments", 0);
        std::size_t bytes = item.value("segment_bytes", std::size_t{0});
        int seconds = item.value("segment_seconds", 10);
        if (!isSafeName(name) || count < 1 || count > kMaxSegments || bytes < kTsPacket ||
            bytes > kMaxFileBytes || seconds < 1) {
            error = "media.json: bad hls entry " + item.dump();
            return std::nullopt;
        }
        HlsStream stream;
        stream.segmentSeconds = seconds;
        for (int i = 0; i < count; ++i) {
            // Each segment is seeded by name plus index, so the segments differ. Every 188th byte
            // from 0 gets the sync byte; e.g. 376 bytes set offsets 0 and 188.
            std::string data = deterministicBytes(name + "/" + std::to_string(i), bytes);
            for (std::size_t p = 0; p < data.size(); p += kTsPacket) data[p] = 0x47;  // TS sync byte
            stream.segments.push_back(std::move(data));
        }
        lib.streams_[name] = std::move(stream);
    }
    return lib;
}

const std::string* MediaLibrary::mp4(const std::string& name) const {
    auto it = mp4s_.find(name);
    return it == mp4s_.end() ? nullptr : &it->second;
}

const MediaLibrary::HlsStream* MediaLibrary::hls(const std::string& name) const {
    auto it = streams_.find(name);
    return it == streams_.end() ? nullptr : &it->second;
}

// Gives every segment the same duration and closes with ENDLIST; e.g. two 10-second segments give
// "#EXTINF:10.000," lines before "0.ts" and "1.ts".
std::string MediaLibrary::playlistText(const HlsStream& stream) {
    if (!stream.playlist.empty()) return stream.playlist;
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                       std::to_string(stream.segmentSeconds) + "\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (std::size_t i = 0; i < stream.segments.size(); ++i) {
        text += "#EXTINF:" + std::to_string(stream.segmentSeconds) + ".000,\n" + std::to_string(i) + ".ts\n";
    }
    text += "#EXT-X-ENDLIST\n";
    return text;
}

}  // namespace sampleserver
