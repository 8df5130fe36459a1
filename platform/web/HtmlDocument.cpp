#include "platform/web/HtmlDocument.hpp"

#include "platform/web/BoundedGumboParse.hpp"
#include "platform/web/HtmlNesting.hpp"
#include "platform/web/HtmlTagCount.hpp"
#include "platform/web/ReadableText.hpp"

#include <gumbo.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <set>
#include <vector>

namespace platform {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string collapseWhitespace(const std::string& s) {
    std::string out;
    bool pendingSpace = false;
    for (char c : s) {
        if (isAsciiSpace(c)) {
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace) out.push_back(' ');
            pendingSpace = false;
            out.push_back(c);
        }
    }
    return out;
}

// HTML elements whose script "src" property is their address attribute; on
// any other element the property is undefined and a script reads "".
bool reflectsSrc(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{
        "audio", "embed", "frame", "iframe", "img", "input", "script", "source", "track", "video"};
    return tags.count(tag) > 0;
}

std::string tagNameOf(const GumboElement& el) {
    if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
    GumboStringPiece piece = el.original_tag;
    gumbo_tag_from_original_text(&piece);
    return lower(std::string_view(piece.data ? piece.data : "", piece.data ? piece.length : 0));
}

std::string childText(const GumboElement& el) {
    std::string text;
    for (unsigned i = 0; i < el.children.length; ++i) {
        auto* child = static_cast<const GumboNode*>(el.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            text += child->v.text.text;
    }
    return text;
}

// charset=... out of a Content-Type value or a <meta> tag's text.
std::string charsetIn(std::string_view text) {
    std::string l = lower(text);
    auto at = l.find("charset");
    while (at != std::string::npos) {
        std::size_t i = at + 7;
        while (i < l.size() && isAsciiSpace(l[i])) ++i;
        if (i < l.size() && l[i] == '=') {
            ++i;
            while (i < l.size() && (isAsciiSpace(l[i]) || l[i] == '"' || l[i] == '\'')) ++i;
            std::size_t end = i;
            while (end < l.size() && (std::isalnum(static_cast<unsigned char>(l[end])) || l[end] == '-' ||
                                      l[end] == '_' || l[end] == '.' || l[end] == ':'))
                ++end;
            if (end > i) return l.substr(i, end - i);
        }
        at = l.find("charset", at + 7);
    }
    return {};
}

std::optional<std::string> convert(const std::string& from, const std::string& body) {
    iconv_t cd = iconv_open("UTF-8//IGNORE", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(body.size() * 2 + 16);
    std::vector<char> in(body.begin(), body.end());
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        // With //IGNORE glibc reports a skipped sequence as -1/EILSEQ only
        // after it has read the whole input.
        if (rc != static_cast<std::size_t>(-1) || inLeft == 0) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // An invalid or cut-off sequence: skip one byte and go on.
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(used);
    return out;
}


}  // namespace

// Gumbo's time grows with the square of the nesting depth, so a page nested
// far deeper than any real one would stall its parse for minutes. The page
// is read up to where the model first goes deeper than the limit.
std::size_t HtmlDocument::readableLength(std::string_view html) {
    std::size_t cut = html::firstTooDeep(html, kMaxNestingDepth);
    return cut == std::string_view::npos ? html.size() : cut;
}

HtmlDocument HtmlDocument::parse(std::string_view html) {
    HtmlDocument doc;
    // Counted first, over the whole page (a cheap count refuses a hostile
    // page before anything else reads it): gumbo's time grows with the
    // square of a tag's attributes, and its memory with the tags.
    auto count = html::countTags(html, kMaxTags, kMaxAttributesPerTag);
    if (count.tags > kMaxTags) {
        doc.refusal_ = "the page has more than " + std::to_string(kMaxTags) + " tags";
        return doc;
    }
    if (count.mostAttributes > kMaxAttributesPerTag) {
        doc.refusal_ = "the page has a tag with more than " + std::to_string(kMaxAttributesPerTag) + " attributes";
        return doc;
    }
    html = html.substr(0, readableLength(html));
    BoundedGumboParse gumbo(kMaxParseBytes, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(kMaxParseSeconds)));
    GumboOutput* output = gumbo.parse(html);
    if (!output) {
        doc.refusal_ = "the page " + gumbo.reason();
        return doc;
    }
    bool haveTitle = false;
    std::vector<bool> seenTags(GUMBO_TAG_LAST + 1);
    // Depth-first, document order, without recursion (pages nest deeply).
    std::vector<const GumboNode*> stack{output->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& el = node->v.element;
            bool html = el.tag_namespace == GUMBO_NAMESPACE_HTML;
            // Most elements have a known tag seen before: no name to make.
            bool known = el.tag != GUMBO_TAG_UNKNOWN;
            if (!known || !seenTags[el.tag]) {
                if (known) seenTags[el.tag] = true;
                std::string tag = tagNameOf(el);
                if (!doc.firstByTag_.count(tag)) {
                    Element e;
                    e.hasSrcProperty = html && reflectsSrc(tag);
                    if (const GumboAttribute* a = gumbo_get_attribute(&el.attributes, "src")) e.src = a->value;
                    doc.firstByTag_.emplace(tag, std::move(e));
                }
            }
            if (html && !haveTitle && el.tag == GUMBO_TAG_TITLE) {
                haveTitle = true;
                doc.title_ = collapseWhitespace(childText(el));
            }
            if (html && !doc.baseHref_ && el.tag == GUMBO_TAG_BASE) {
                if (const GumboAttribute* a = gumbo_get_attribute(&el.attributes, "href")) doc.baseHref_ = a->value;
            }
            // A template's contents are not part of the document.
            if (node->type == GUMBO_NODE_ELEMENT) children = &el.children;
        }
        if (children) {
            for (unsigned i = children->length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
    }
    doc.readableText_ = ReadableText::collect(output->document);
    return doc;  // gumbo's output goes with `gumbo`
}

void HtmlDocument::stopParsing(bool stop) { BoundedGumboParse::setStopping(stop); }

const HtmlDocument::Element* HtmlDocument::firstElement(std::string_view tagName) const {
    auto it = firstByTag_.find(lower(tagName));
    return it == firstByTag_.end() ? nullptr : &it->second;
}

std::string HtmlDocument::decodeToUtf8(std::string body, const std::string& contentType) {
    std::string charset = charsetIn(contentType);
    if (charset.empty()) {
        // A <meta charset> or http-equiv must come early in the page.
        std::string head = lower(std::string_view(body.data(), std::min<std::size_t>(body.size(), 1024)));
        auto meta = head.find("<meta");
        while (meta != std::string::npos && charset.empty()) {
            auto end = head.find('>', meta);
            charset = charsetIn(std::string_view(head).substr(meta, end == std::string::npos ? std::string::npos : end - meta));
            meta = head.find("<meta", meta + 5);
        }
    }
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return body;
    // Pages labelled gb2312 are written in its superset in practice.
    if (charset == "gb2312" || charset == "gbk") charset = "gb18030";
    if (charset == "iso-8859-1" || charset == "latin1") charset = "windows-1252";
    if (auto converted = convert(charset, body)) return std::move(*converted);
    return body;
}

}  // namespace platform
