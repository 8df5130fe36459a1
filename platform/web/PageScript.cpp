/*
 * Recognises the two supported scripts by matching their tokens in order, skipping whitespace
 * before each, so "document . title ;" matches just as "document.title" does; anything else yields
 * an empty string. For a tag query, the first such element's src is trimmed and resolved against
 * the base address, which is the page's base href resolved against documentUrl, or documentUrl
 * itself.
 */
#include "platform/web/PageScript.hpp"

#include <optional>
#include <string_view>

#include "platform/web/Url.hpp"

namespace platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Drops trailing statement separators: "a;" and "a" are the same script.
std::string_view statement(std::string_view s) {
    s = trim(s);
    while (!s.empty() && s.back() == ';') s = trim(s.substr(0, s.size() - 1));
    return s;
}

bool consume(std::string_view& s, std::string_view prefix) {
    s = trim(s);
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// document.getElementsByTagName('X')[0].src  ->  X
std::optional<std::string> tagNameQuery(std::string_view s) {
    if (!consume(s, "document") || !consume(s, ".") || !consume(s, "getElementsByTagName") || !consume(s, "("))
        return std::nullopt;
    s = trim(s);
    if (s.empty() || (s.front() != '\'' && s.front() != '"')) return std::nullopt;
    char quote = s.front();
    s.remove_prefix(1);
    auto close = s.find(quote);
    if (close == std::string_view::npos) return std::nullopt;
    std::string name(s.substr(0, close));
    // A backslash could escape the quote, so the text between the quotes might not be the name the
    // script means; such names are refused.
    if (name.find('\\') != std::string::npos) return std::nullopt;
    s.remove_prefix(close + 1);
    if (!consume(s, ")") || !consume(s, "[") || !consume(s, "0") || !consume(s, "]") || !consume(s, ".") ||
        !consume(s, "src"))
        return std::nullopt;
    // Anything after .src, such as a call or an index, makes it another script.
    if (!trim(s).empty()) return std::nullopt;
    return name;
}

std::string_view stripUrlWhitespace(std::string_view s) { return trim(s); }

}  // namespace

std::string evaluatePageScript(const std::string& script, const HtmlDocument& document,
                               const std::string& documentUrl) {
    std::string_view s = statement(script);
    {
        std::string_view t = s;
        if (consume(t, "document") && consume(t, ".") && consume(t, "title") && trim(t).empty())
            return document.title();
    }
    auto tag = tagNameQuery(s);
    if (!tag) return {};
    const HtmlDocument::Element* el = document.firstElement(*tag);
    // The element must exist, have a src property and carry a src attribute, or the answer is "".
    if (!el || !el->hasSrcProperty || !el->src) return {};
    std::string_view value = stripUrlWhitespace(*el->src);
    // An empty src names no media; answering the page's own address (as a
    // browser would) would have the page played as a video.
    if (value.empty()) return {};

    std::string base = documentUrl;
    if (const auto& href = document.baseHref()) {
        // A base href that does not resolve leaves documentUrl as the base.
        if (auto b = url::resolve(documentUrl, std::string(stripUrlWhitespace(*href)))) base = *b;
    }
    if (auto resolved = url::resolve(base, std::string(value))) return *resolved;
    return std::string(value);  // not an address: a browser reads the attribute as written
}

}  // namespace platform
