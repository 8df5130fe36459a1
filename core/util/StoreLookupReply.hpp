#pragma once
#include <optional>
#include <string>
#include <string_view>

// The store lookup's answer: the latest version is "results"[0]["version"].
// Anything else (not JSON, no or empty "results", a first result that is
// no object, a "version" that is no text) gives no version.
namespace StoreLookupReply {

std::optional<std::string> latestVersion(std::string_view body);

}  // namespace StoreLookupReply
