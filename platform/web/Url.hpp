#pragma once
#include <optional>
#include <string>

namespace platform::url {

// Resolves a reference (absolute, scheme-relative, path, query or fragment)
// against an absolute base address, RFC 3986 style, dot segments removed.
// Nothing when the base is not absolute or the result is not an address.
std::optional<std::string> resolve(const std::string& base, const std::string& reference);

// The scheme in lower case ("http"), or "" when the text has none.
std::string scheme(const std::string& address);

// Only these are ever fetched from addresses that came from outside.
bool isHttpOrHttps(const std::string& address);

}  // namespace platform::url
