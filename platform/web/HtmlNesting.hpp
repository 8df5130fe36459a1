#pragma once
#include <cstddef>
#include <string_view>

namespace platform::html {

// Where a page first opens more than maxDepth elements, as gumbo would
// build them (std::string_view::npos when it never does). The count errs
// towards deeper: an end tag closes only what the parser surely closes,
// "<x/>" opens an HTML element as the parser does, comments end where the
// tokenizer ends them, markup is skipped as text only where the parser
// surely reads text, formatting elements the parser would rebuild still
// count, and inside svg and math every element counts. Void elements and
// the elements the parser closes on its own (p, li, table parts...) do not
// count. Linear in the page's length.
std::size_t firstTooDeep(std::string_view html, int maxDepth);

}  // namespace platform::html
