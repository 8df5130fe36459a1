/*
 * Places each video under the caches folder's Video root, named by its id's MD5, with ".mp4" added
 * only for the single-file type.
 */
#include "core/util/VideoCacheLayout.hpp"

#include "core/store/DownloadModel.hpp"
#include "core/util/StringExtensions.hpp"
#include "platform/foundation/Environment.hpp"

namespace fs = std::filesystem;

fs::path VideoCacheLayout::root() { return platform::Environment::current().caches() / "Video"; }

bool VideoCacheLayout::createRootIfMissing(std::error_code& ec) {
    fs::path folder = root();
    // Any existing entry counts as success, even a file where the folder should be.
    if (fs::exists(folder, ec)) return true;
    return fs::create_directory(folder, ec);
}

std::string VideoCacheLayout::name(const std::string& videoId) { return StringExtensions::MD5(videoId); }

fs::path VideoCacheLayout::path(const std::string& videoId, std::int32_t type) {
    std::string file = name(videoId);
    if (type == DownloadTypeFile) file += ".mp4";
    return root() / file;
}

// Example: index 3 gives "3.ts".
std::string VideoCacheLayout::segmentFileName(std::int64_t index) { return std::to_string(index) + ".ts"; }
