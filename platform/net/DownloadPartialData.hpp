#pragma once
#include <filesystem>

namespace platform::download {

// Where the unfinished bytes of a download to `target` are kept: outside
// the target's folder, so a half file never shows at the target path and a
// served folder never exposes one. One file per target path, in one
// folder per target folder (see partialDataFolder).
std::filesystem::path partialDataPath(const std::filesystem::path& target);

// The folder holding the partial data of every download whose target lies
// directly in `folder`: removing it drops all of them, whichever were
// started, also by an earlier run.
std::filesystem::path partialDataFolder(const std::filesystem::path& folder);

}  // namespace platform::download
