#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Error.hpp"

namespace platform::files {

std::optional<std::string> readAll(const std::filesystem::path& path, Error* error = nullptr);
// Writes to a temporary file beside the target (mode 0600), flushes it and
// renames it into place, so a reader never sees half a file.
bool writeAtomically(const std::filesystem::path& path, const std::string& bytes, Error* error = nullptr);
// Renames an unreadable file to "<name>.corrupt-<seconds since 1970>" beside
// it, so it is kept for inspection and never silently overwritten.
void moveAside(const std::filesystem::path& path);
bool createDirectories(const std::filesystem::path& dir, Error* error = nullptr);

}  // namespace platform::files
