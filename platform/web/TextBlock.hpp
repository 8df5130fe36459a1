#pragma once
#include <string>

namespace platform {

// One line of a page as a person reads it: a heading, a paragraph of text
// or a link (its text, and its address as the page wrote it).
struct TextBlock {
    enum class Kind { Heading, Paragraph, Link };
    Kind kind = Kind::Paragraph;
    int level = 0;  // a heading's level, 1 to 6
    std::string text;
    std::string href;
    bool operator==(const TextBlock&) const = default;
};

}  // namespace platform
