/*
 * Maps a download's target path to its partial-data file under the caches' Incomplete folder: one
 * subfolder per target folder, one file per target, each named by the MD5 hex of its normalized
 * path.
 */
#include "platform/net/DownloadPartialData.hpp"

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/Environment.hpp"

namespace platform::download {

namespace {
std::filesystem::path incomplete() { return Environment::current().caches() / "Incomplete"; }
}  // namespace

std::filesystem::path partialDataPath(const std::filesystem::path& target) {
    // Normalizing first gives "a/./f" and "a/f" one partial file, so a resume finds the earlier
    // bytes.
    auto normal = target.lexically_normal();
    return partialDataFolder(normal.parent_path()) / platform::md5Hex(normal.string());
}

std::filesystem::path partialDataFolder(const std::filesystem::path& folder) {
    // Through a child, so "a/b" and "a/b/" name the same folder.
    auto normal = (folder / "x").lexically_normal().parent_path();
    return incomplete() / platform::md5Hex(normal.string());
}

}  // namespace platform::download
