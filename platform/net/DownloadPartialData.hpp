#pragma once
#include <filesystem>
#include <string>

namespace platform::download {

// 32 lower-case hex digits of the MD5 of the text's bytes.
std::string md5Hex(const std::string& text);

// Where the unfinished bytes of a download to `target` are kept: outside
// the target's folder, so a half file never shows at the target path and a
// served folder never exposes one. One file per target path.
std::filesystem::path partialDataPath(const std::filesystem::path& target);

}  // namespace platform::download
