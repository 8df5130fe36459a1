#pragma once
#include <optional>
#include <string>

namespace platform::url {

// Resolves a reference (absolute, scheme-relative, path, query or fragment)
// against an absolute base address, RFC 3986 style, dot segments removed.
// Nothing when the base is not absolute or the result is not an address.
std::optional<std::string> resolve(const std::string& base, const std::string& reference);

// An address made from text as the platform makes one: nothing when the
// text is empty or holds characters an address cannot (spaces, non-ASCII,
// <>"{}|\^` or a broken %-escape). A relative reference is an address too.
std::optional<std::string> fromString(const std::string& text);

// The scheme in lower case ("http"), or "" when the text has none.
std::string scheme(const std::string& address);

// Only these are ever fetched from addresses that came from outside.
bool isHttpOrHttps(const std::string& address);

}  // namespace platform::url
