// The playlist action's reply ("parseM3u8") as the HLS download reads it
// before any transfer starts.
#include <cstdlib>
#include <variant>

#include "downloads/PlaylistReply.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = parsePlaylistReply(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto* reply = std::get_if<PlaylistReply>(&result)) {
        // A reply that starts a download names at least one segment.
        if (reply->segmentUrls.empty()) std::abort();
    }
    return 0;
}
