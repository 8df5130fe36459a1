/*
 * Turns a gumbo-parsed HTML tree into a bounded list of headings, paragraphs and links in document
 * order. ReadableText::collect walks the tree depth first with an explicit stack. It feeds text
 * nodes to a Collector and calls the Collector's enter and leave hooks on each HTML element it
 * visits. The Collector builds one line at a time, collapsing ASCII white space, and pushes a
 * block when a line-breaking element, a heading or a link ends that line. An open link is one run
 * of words: line breaks inside it become spaces, and a nested anchor opens no second link.
 */
#include "platform/web/ReadableText.hpp"

#include <gumbo.h>

#include <string>
#include <utility>

namespace platform {

namespace {

// Elements whose content a reader of the page never sees as text.
bool givesNoText(GumboTag tag) {
    // A true answer makes collect skip the element together with its whole subtree, so a script
    // body or a select's option labels never reach the Collector.
    switch (tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_CANVAS: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
        return true;
    default:
        return false;
    }
}

// Elements that end the line before them and start a new one after.
bool breaksLine(GumboTag tag) {
    // Includes BR, so a <br> ends the current line too; inside a link, lineBreak turns any of
    // these into a single space instead.
    switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY: case GUMBO_TAG_BR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV: case GUMBO_TAG_OL:
    case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TR: case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// Zero means the tag is not a heading, so callers use the result both as a test and as the level
// stored in heading_.
int headingLevel(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_H1: return 1;
    case GUMBO_TAG_H2: return 2;
    case GUMBO_TAG_H3: return 3;
    case GUMBO_TAG_H4: return 4;
    case GUMBO_TAG_H5: return 5;
    case GUMBO_TAG_H6: return 6;
    default: return 0;
    }
}

// Only these HTML white space bytes collapse; a multi-byte space such as a UTF-8 no-break space
// matches none of them and stays as text.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// text_ is the line being built, heading_ the level of an open heading (0 for none), inLink_ and
// href_ the open link, and blocks_ the finished lines, capped at kMaxBlocks.
class Collector {
public:
    // Once this is true, push drops every further block and collect stops its walk.
    bool full() const { return blocks_.size() >= ReadableText::kMaxBlocks; }

    // An anchor opens a link only when it has an href attribute, even an empty one, and no link is
    // already open; the text so far is flushed first, so the link's words start a block of their
    // own.
    void enter(const GumboElement& el) {
        if (el.tag == GUMBO_TAG_A && !inLink_) {
            if (const GumboAttribute* href = gumbo_get_attribute(&el.attributes, "href")) {
                endLine();
                inLink_ = true;
                href_ = href->value;
                return;
            }
        }
        // An image adds its alt text only inside a link; outside one, an img adds nothing and
        // breaks no line.
        if (el.tag == GUMBO_TAG_IMG && inLink_) {
            if (const GumboAttribute* alt = gumbo_get_attribute(&el.attributes, "alt")) addText(alt->value);
            return;
        }
        // The text before the heading is flushed as its own block; setting heading_ makes the next
        // endLine tag the flushed text as a Heading of this level.
        if (int level = headingLevel(el.tag)) {
            endLine();
            heading_ = level;
            return;
        }
        if (breaksLine(el.tag)) lineBreak();
    }

    // startedLink is true only on the leave of the anchor that opened the link. A link with no
    // words takes its address as text, so <a href="/x"></a> becomes Link "/x" with href "/x". When
    // both are empty, nothing is pushed.
    void leave(const GumboElement& el, bool startedLink) {
        if (startedLink) {
            std::string text = std::move(text_);
            // clear() gives the moved-from string a known empty state, and the space and cut flags
            // are reset for the next line.
            clearLine();
            if (!text.empty() || !href_.empty())
                push(TextBlock::Kind::Link, text.empty() ? href_ : std::move(text), href_);
            inLink_ = false;
            href_.clear();
            return;
        }
        // A closing heading acts only while a heading is open. heading_ is reset after endLine,
        // because push reads it to set the block's kind and level.
        if (headingLevel(el.tag) && heading_) {
            endLine();
            heading_ = 0;
            return;
        }
        if (breaksLine(el.tag)) lineBreak();
    }

    bool inLink() const { return inLink_; }

    // A run of white space becomes one space, written only before the next visible character.
    // pendingSpace_ stays false while text_ is empty, so leading and trailing spaces are dropped.
    // For example, "  a \n b " appends "a b". The flag persists across text nodes, so "<b>a</b>
    // <i>b</i>" also gives "a b".
    void addText(const char* text) {
        for (const char* p = text; *p; ++p) {
            if (isAsciiSpace(*p)) {
                pendingSpace_ = !text_.empty();
                continue;
            }
            if (pendingSpace_) append(' ');
            pendingSpace_ = false;
            append(*p);
        }
    }

    // Flushes the last open line and moves blocks_ out, leaving the Collector empty.
    std::vector<TextBlock> finish() {
        endLine();
        return std::move(blocks_);
    }

private:
    // Inside a link the words run on: the link is one line.
    void lineBreak() {
        // Sets the flag only when the link already has text, so a block element inside a link
        // separates words by one space and adds nothing at its start.
        if (inLink_) pendingSpace_ = !text_.empty();
        else endLine();
    }

    // Does nothing while a link is open, so a heading or a block inside a link cannot split it;
    // the link's leave flushes that text instead. An empty line pushes nothing, so consecutive
    // breaks make no empty blocks.
    void endLine() {
        if (inLink_) return;
        std::string text = std::move(text_);
        clearLine();
        if (!text.empty()) push(heading_ ? TextBlock::Kind::Heading : TextBlock::Kind::Paragraph, std::move(text), {});
    }

    void clearLine() {
        text_.clear();
        pendingSpace_ = false;
        cut_ = false;
    }

    // The level comes from heading_ at push time, so callers must push before they reset it.
    void push(TextBlock::Kind kind, std::string text, std::string href) {
        if (full()) return;
        TextBlock block;
        block.kind = kind;
        block.level = kind == TextBlock::Kind::Heading ? heading_ : 0;
        block.text = std::move(text);
        block.href = std::move(href);
        blocks_.push_back(std::move(block));
    }

    // When text_ already holds kMaxBlockBytes bytes, the incoming character is dropped. Trailing
    // UTF-8 continuation bytes (10xxxxxx) are popped, then one more byte if its top bit is set, so
    // no partial character is left before the ellipsis. For example, a line ending in the bytes C3
    // A9 loses both. cut_ then swallows the rest of the line until clearLine, and a cut block can
    // exceed kMaxBlockBytes by the ellipsis's length.
    void append(char c) {
        if (cut_) return;
        if (text_.size() < ReadableText::kMaxBlockBytes) {
            text_.push_back(c);
            return;
        }
        // Too long: end on a whole character and say that more followed.
        while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
        if (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0x80)) text_.pop_back();
        text_ += "…";
        cut_ = true;
    }

    std::vector<TextBlock> blocks_;
    std::string text_;
    bool pendingSpace_ = false;
    bool cut_ = false;
    int heading_ = 0;
    bool inLink_ = false;
    std::string href_;
};

}  // namespace

// A null document gives an empty list. In a Step, leaving marks the visit on the way out, and
// startedLink records whether this element's enter opened the link, so that only its own leave
// closes it.
std::vector<TextBlock> ReadableText::collect(const GumboNode* document) {
    Collector collector;
    if (!document) return collector.finish();
    // Depth first without recursion (pages nest deeply); an element is
    // visited again on the way out to end its line.
    struct Step {
        const GumboNode* node;
        bool leaving;
        bool startedLink;
    };
    std::vector<Step> stack{{document, false, false}};
    // Stopping when full drops any pending leave steps; finish still flushes the open line,
    // although push refuses it once the limit is reached.
    while (!stack.empty() && !collector.full()) {
        Step step = stack.back();
        stack.pop_back();
        const GumboNode* node = step.node;
        // Text-like nodes go straight to addText. Any other node type, such as a comment, keeps
        // children null, so it adds nothing and its subtree is not visited.
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            collector.addText(node->v.text.text);
            continue;
        }
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboElement& el = node->v.element;
            if (step.leaving) {
                collector.leave(el, step.startedLink);
                continue;
            }
            // Elements outside the HTML namespace (SVG or MathML content) and elements that give
            // no text are skipped with their subtrees, and no leave step is pushed for them.
            if (el.tag_namespace != GUMBO_NAMESPACE_HTML || givesNoText(el.tag)) continue;
            const bool wasInLink = collector.inLink();
            collector.enter(el);
            // Comparing inLink before and after enter singles out the anchor that opened the link.
            stack.push_back({node, true, !wasInLink && collector.inLink()});
            children = &el.children;
        }
        // Children are pushed last-first so the first child is popped first, keeping document
        // order. They sit above the element's leaving step, so leave runs after all of its
        // descendants.
        if (children)
            for (unsigned i = children->length; i > 0; --i)
                stack.push_back({static_cast<const GumboNode*>(children->data[i - 1]), false, false});
    }
    return collector.finish();
}

}  // namespace platform
