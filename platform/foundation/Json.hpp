#pragma once
#include <nlohmann/json.hpp>

#include <string_view>

// JSON text from outside (server replies, stored records) read with a bound
// on its nesting. nlohmann's parser does not recurse, but copying, printing
// and comparing a value do, once per level: a small reply nested a few
// hundred thousand levels deep would overflow the stack in any later walk.
namespace platform::json {

// No reply the app reads comes close to this.
inline constexpr int kMaxDepth = 256;

// The nesting of the arrays and objects of a JSON text (0 for a scalar),
// counted without parsing; strings are skipped, escapes included.
int nestingDepth(std::string_view text);

// The parsed value, or a discarded one (is_discarded()) when the text is
// not JSON or nests deeper than kMaxDepth. Never throws.
nlohmann::json parse(std::string_view text);

}  // namespace platform::json
