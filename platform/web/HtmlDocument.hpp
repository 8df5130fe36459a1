#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/TextBlock.hpp"

namespace platform {

// What the web view keeps of a parsed page (gumbo): its title, its <base>
// address, for each tag name the first such element in document order, and
// the text a person reads (see ReadableText).
// Immutable once parsed, so it may be built on the network thread.
class HtmlDocument {
public:
    struct Element {
        bool hasSrcProperty = false;     // the element reflects "src" as an address
        std::optional<std::string> src;  // the attribute as written, when present
    };

    // Deeper than this the page is not read (its parsing would stall).
    static constexpr int kMaxNestingDepth = 1024;
    // What one page may cost; past any of these it is not read at all
    // (refusal() says why). No real page comes near them.
    static constexpr std::size_t kMaxTags = 400'000;          // start and end tags
    static constexpr std::size_t kMaxAttributesPerTag = 256;  // gumbo's duplicate check is quadratic
    static constexpr std::size_t kMaxParseBytes = 128u << 20;  // gumbo's memory while parsing
    static constexpr double kMaxParseSeconds = 5;

    // Input in UTF-8; see decodeToUtf8 for pages in other character sets.
    // Only the first readableLength(html) bytes are parsed.
    static HtmlDocument parse(std::string_view html);
    // Why the page was not read, as "the page ..." ("" when it was): past
    // a bound above, or given up at exit. Such a document is empty.
    const std::string& refusal() const { return refusal_; }
    // From now on, until allowed again, every parse fails (the one running
    // too, within moments): at exit nothing waits on a page.
    static void stopParsing(bool stop);
    // How much of a page is read: all of it, or the part before the tag
    // that would first open more than kMaxNestingDepth elements (counted
    // as the parser builds them, erring towards deeper).
    static std::size_t readableLength(std::string_view html);

    // The first HTML <title>'s text, white space stripped and collapsed.
    const std::string& title() const { return title_; }
    // href of the first <base> that has one, as written.
    const std::optional<std::string>& baseHref() const { return baseHref_; }
    // The first element whose tag name matches (ASCII case-insensitively).
    const Element* firstElement(std::string_view tagName) const;
    // Headings, paragraphs and links in document order, bounded.
    const std::vector<TextBlock>& readableText() const { return readableText_; }

    // The page body converted to UTF-8 from the character set named by the
    // Content-Type header or an early <meta>; unknown sets pass unchanged.
    static std::string decodeToUtf8(std::string body, const std::string& contentType);

private:
    std::string refusal_;
    std::string title_;
    std::optional<std::string> baseHref_;
    std::map<std::string, Element, std::less<>> firstByTag_;
    std::vector<TextBlock> readableText_;
};

}  // namespace platform
