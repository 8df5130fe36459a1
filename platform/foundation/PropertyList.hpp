#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Error.hpp"
#include "platform/foundation/Value.hpp"

// Property-list values and files (libplist). Files are written as XML,
// atomically (temporary file + rename) and readable by the owner only.
namespace platform::plist {

std::optional<Value> parse(const std::string& bytes);  // XML or binary
std::string toXml(const Value& value);
std::optional<Value> readFile(const std::filesystem::path& path, Error* error = nullptr);
bool writeFileAtomically(const std::filesystem::path& path, const Value& value, Error* error = nullptr);

}  // namespace platform::plist
