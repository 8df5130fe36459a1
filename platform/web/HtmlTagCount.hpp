#pragma once
#include <cstddef>
#include <string_view>

namespace platform::html {

struct TagCount {
    std::size_t tags = 0;            // start and end tags
    std::size_t mostAttributes = 0;  // on any one tag
};

// The tags of a page and the most attributes any one of them has, counted
// as gumbo's tokenizer would meet them, erring towards more (markup in
// scripts counts; a tag left open at the end counts what it holds).
// Comments are skipped. The count stops as soon as it passes either
// limit. Linear in the page's length.
TagCount countTags(std::string_view html, std::size_t maxTags, std::size_t maxAttributes);

}  // namespace platform::html
