#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

// JSON text from outside (server replies, stored records) read with a bound
// on its nesting. Copying, printing and comparing a value recurse once per
// level: a small reply nested a few hundred thousand levels deep would
// overflow the stack in any later walk.
//
// Replies are read with simdjson and built straight into nlohmann values;
// a text simdjson refuses is read again by nlohmann's own parser, so what
// is refused, and how an integer beyond 64 bits reads, stays nlohmann's.
namespace platform::json {

// No reply the app reads comes close to this.
inline constexpr int kMaxDepth = 256;

// Bytes past a text's end the fast reader may read (never use); a buffer
// that has them readable spares the reader a copy of the text.
inline constexpr std::size_t kPadding = 64;

// The nesting of the arrays and objects of a JSON text (0 for a scalar),
// counted without parsing; strings are skipped, escapes included.
int nestingDepth(std::string_view text);

// The parsed value, or a discarded one (is_discarded()) when the text is
// not JSON or nests deeper than kMaxDepth. Never throws.
nlohmann::json parse(std::string_view text);

// The same, for a text whose buffer holds `readable` bytes from its start
// (a std::string's capacity): with kPadding of them past its end the text
// is read where it lies.
nlohmann::json parse(std::string_view text, std::size_t readable);

}  // namespace platform::json
