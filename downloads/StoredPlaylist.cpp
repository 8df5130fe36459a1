/*
 * Rewrites the server's playlist line by line. Each non-tag line counts as a segment and is
 * swapped for its stored name. Texts with address-bearing tags, variant lists, or a segment count
 * unlike the list's are refused.
 */
#include "downloads/StoredPlaylist.hpp"

#include <string_view>

#include "core/util/VideoCacheLayout.hpp"

namespace {

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<std::string> StoredPlaylist::fromServerText(const std::string& text, std::size_t segmentCount) {
    std::string out;
    out.reserve(text.size());
    std::size_t segment = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string_view whole(text.data() + start, next - start);
        // Each line is judged without its newline, surrounding blanks or carriage return, but is
        // copied out from the untrimmed text.
        std::string_view line = trimmed(whole.substr(0, whole.find('\n')));
        start = next;
        if (line.empty()) {
            out += whole;
        } else if (line.front() == '#') {
            bool namesAddress = line.find("URI=") != std::string_view::npos;
            bool variants = line.rfind("#EXT-X-STREAM-INF", 0) == 0;
            if (namesAddress || variants) return std::nullopt;
            out += whole;
        } else {
            // Reaching the count before another segment line means the text names more segments
            // than the list.
            if (segment == segmentCount) return std::nullopt;
            out += VideoCacheLayout::segmentFileName(std::int64_t(segment++));
            // The line's own ending stays as it came.
            std::size_t body = whole.find_last_not_of("\r\n");
            // Only the ending after the last visible character is copied, so "a.ts\r\n" becomes
            // "0.ts\r\n".
            out += whole.substr(body + 1);
        }
    }
    if (segment != segmentCount) return std::nullopt;
    return out;
}
