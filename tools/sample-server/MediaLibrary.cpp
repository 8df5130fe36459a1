#include "tools/sample-server/MediaLibrary.hpp"

#include <cstdint>

namespace sampleserver {

namespace {

constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr int kMaxSegments = 200;
constexpr std::size_t kTsPacket = 188;

// The start of an ISO media file, so tools that sniff the type see an mp4.
const std::string kMp4Header("\x00\x00\x00\x18" "ftypisom" "\x00\x00\x02\x00" "isomiso2", 24);

}  // namespace

bool MediaLibrary::isSafeName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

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

std::optional<MediaLibrary> MediaLibrary::fromJson(const nlohmann::json& doc, std::string& error) {
    MediaLibrary lib;
    if (!doc.is_object()) {
        error = "media.json: expected an object";
        return std::nullopt;
    }
    for (const auto& item : doc.value("mp4", nlohmann::json::array())) {
        std::string name = item.value("name", "");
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

std::string MediaLibrary::playlistText(const HlsStream& stream) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                       std::to_string(stream.segmentSeconds) + "\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (std::size_t i = 0; i < stream.segments.size(); ++i) {
        text += "#EXTINF:" + std::to_string(stream.segmentSeconds) + ".000,\n" + std::to_string(i) + ".ts\n";
    }
    text += "#EXT-X-ENDLIST\n";
    return text;
}

}  // namespace sampleserver
