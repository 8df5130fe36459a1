#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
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

// The memory that the values built from large replies may hold together
// while they are in flight (built, delivered, not yet freed). A reply's
// share is estimated before anything is built: kValueBytes for each value
// (what nlohmann takes for a small one, with its container's slot) and the
// text's own bytes for its strings. A reply past what is left is refused
// as one that is not JSON.
inline constexpr std::size_t kBuildBudgetBytes = std::size_t(128) << 20;
inline constexpr std::size_t kValueBytes = 96;

// The values of a JSON text (0 for an empty text), counted without
// parsing; strings are skipped, escapes included. Errs towards more.
std::size_t valueCount(std::string_view text);

// A share of kBuildBudgetBytes, given back when destroyed. Declare it
// before the values it pays for, so that it outlives them.
class BuildShare {
public:
    BuildShare() = default;
    ~BuildShare();
    BuildShare(const BuildShare&) = delete;
    BuildShare& operator=(const BuildShare&) = delete;
    // Takes what a text's values are estimated to cost; false (nothing
    // taken) when the budget has not that much left.
    bool take(std::string_view text);
    std::size_t bytes() const { return bytes_; }
    // What the budget holds now, all shares together.
    static std::size_t inUse();

private:
    std::size_t bytes_ = 0;
    static std::atomic<std::size_t> inUse_;
};

}  // namespace platform::json
