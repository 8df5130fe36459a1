#pragma once
#include <cstddef>
#include <vector>

#include "platform/web/TextBlock.hpp"

struct GumboInternalNode;

namespace platform {

// What a person reads of a parsed page, in document order: headings,
// paragraphs and links, white space collapsed. The head, scripts, styles
// and embedded players give no text. A link's text is its words (or its
// pictures' alt texts), else its address. Bounded: at most kMaxBlocks
// lines of at most kMaxBlockBytes each (cut on a character's edge).
class ReadableText {
public:
    static constexpr std::size_t kMaxBlocks = 500;
    static constexpr std::size_t kMaxBlockBytes = 2000;

    static std::vector<TextBlock> collect(const GumboInternalNode* document);
};

}  // namespace platform
