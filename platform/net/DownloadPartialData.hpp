#pragma once
#include <filesystem>

namespace platform::download {

// Where the unfinished bytes of a download to `target` are kept: outside
// the target's folder, so a half file never shows at the target path and a
// served folder never exposes one. One file per target path.
std::filesystem::path partialDataPath(const std::filesystem::path& target);

}  // namespace platform::download
