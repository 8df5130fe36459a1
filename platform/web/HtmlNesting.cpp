#include "platform/web/HtmlNesting.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Strings.hpp"

namespace platform::html {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != prefix[k]) return false;
    return true;
}

bool isVoidElement(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{"area", "base", "basefont", "bgsound", "br", "col",
                                                            "embed", "hr", "img", "image", "input", "link",
                                                            "meta", "param", "source", "track", "wbr",
                                                            "frame", "keygen"};
    return tags.count(tag) > 0;
}

// Elements the parser closes on its own. They are kept as markers that do
// not count towards the depth (a long list of unclosed items is flat), so
// that starting the next one, or ending its row, closes what the parser
// closes there.
bool isUncountedMarker(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{"p",     "li",    "dd",    "dt", "caption",
                                                            "colgroup", "tbody", "thead", "tfoot", "tr",
                                                            "td",    "th"};
    return tags.count(tag) > 0;
}

// Start tags that close an open <p> first.
bool closesParagraph(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{
        "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
        "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
        "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "hr",
        "xmp", "plaintext", "li", "dd", "dt", "table"};
    return tags.count(tag) > 0;
}

bool isTableSection(const std::string& tag) {
    return tag == "tbody" || tag == "thead" || tag == "tfoot" || tag == "caption" || tag == "colgroup";
}

// Ignored or closed at once by the parser: never nest.
bool isIgnoredStart(const std::string& tag) {
    return tag == "html" || tag == "head" || tag == "body" || tag == "option" || tag == "optgroup" ||
           tag == "rb" || tag == "rt" || tag == "rp" || tag == "rtc";
}

// Text up to the matching end tag, in HTML content.
bool isRawTextElement(const std::string& tag) {
    return tag == "script" || tag == "style" || tag == "textarea" || tag == "title" || tag == "xmp" ||
           tag == "iframe" || tag == "noembed" || tag == "noframes";
}

bool isFormattingElement(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{"a", "b", "big", "code", "em", "font", "i",
                                                            "nobr", "s", "small", "strike", "strong", "tt", "u"};
    return tags.count(tag) > 0;
}

// The parser's "special" elements: an end tag of an ordinary element does
// not close anything past one of them.
bool isSpecialElement(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{
        "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
        "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
        "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
        "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
        "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
        "object", "ol", "p", "param", "plaintext", "pre", "script", "section", "select", "source", "style",
        "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr",
        "track", "ul", "wbr", "xmp", "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject",
        "desc"};
    return tags.count(tag) > 0;
}

// Elements that bound an end tag's reach ("has an element in scope").
bool isScopeBoundary(const std::string& tag) {
    // Never destroyed: pages are parsed on a queue that outlives static destruction.
    static const auto& tags = *new const std::set<std::string, std::less<>>{
        "applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi", "mo", "mn",
        "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title", "svg", "math", "select"};
    return tags.count(tag) > 0;
}

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A model of the parser's stack of open elements, erring towards deeper:
// an end tag closes only what the parser surely closes, "<x/>" opens an
// HTML element as the parser does, comments end where the tokenizer ends
// them, and markup is skipped as text only where the parser surely reads
// text. Inside svg and math every element counts. Void elements and the
// optional-end-tag markers do not count.
class NestingModel {
public:
    explicit NestingModel(std::string_view html) : html_(html) {}

    // Where the page first opens more than maxDepth elements; npos when never.
    std::size_t firstTooDeep(int maxDepth) {
        const std::size_t n = html_.size();
        std::size_t i = 0;
        while (i < n) {
            std::size_t lt = html_.find('<', i);
            if (lt == std::string_view::npos) break;
            i = lt + 1;
            if (html_.compare(lt, 4, "<!--") == 0) {
                i = commentEnd(lt + 4);
                continue;
            }
            if (i < n && (html_[i] == '!' || html_[i] == '?')) {
                // Doctype, CDATA and bogus comments end at the next '>'.
                bool cdata = inForeign() && html_.compare(lt, 9, "<![CDATA[") == 0;
                std::size_t end = html_.find(cdata ? "]]>" : ">", i);
                if (end == std::string_view::npos) break;
                i = end + (cdata ? 3 : 1);
                continue;
            }
            bool closing = i < n && html_[i] == '/';
            std::size_t nameStart = closing ? i + 1 : i;
            if (nameStart >= n || !std::isalpha(static_cast<unsigned char>(html_[nameStart]))) {
                if (closing) {  // "</>" and "</ ..." are no tags: skipped to '>'
                    std::size_t end = html_.find('>', nameStart);
                    if (end == std::string_view::npos) break;
                    i = end + 1;
                }
                continue;
            }
            std::size_t j = nameStart;
            while (j < n && !isTagSpace(html_[j]) && html_[j] != '/' && html_[j] != '>') ++j;
            std::string name = platform::strings::toLower(html_.substr(nameStart, j - nameStart));
            bool selfClosing = false;
            std::size_t gt = tagEnd(j, selfClosing);
            if (gt == std::string_view::npos) break;
            i = gt + 1;
            if (closing) {
                close(name);
                continue;
            }
            if (name == "plaintext" && !inForeign()) break;  // the rest is text
            if (isVoidElement(name)) continue;
            // An HTML element named in svg or math content ends that content.
            if (inForeign() && isBreakout(name)) {
                while (inForeign()) popTo(open_.size() - 1);
            }
            // "/>" closes foreign elements (and svg, math themselves) only.
            if (selfClosing && (inForeign() || name == "svg" || name == "math")) continue;
            if (!inForeign()) {
                if (isIgnoredStart(name)) continue;
                if (closesParagraph(name)) closeParagraph();
                if (name == "li" || name == "dd" || name == "dt") closeListItem(name);
                if (isUncountedMarker(name)) {
                    startTablePart(name);
                    continue;
                }
                if (select_ == 0 && frameset_ == 0 && isRawTextElement(name)) {
                    i = rawTextEnd(i, name);
                    continue;
                }
            }
            open(name, html_.substr(nameStart, gt - nameStart));
            if (depth() > maxDepth) return lt;
        }
        return std::string_view::npos;
    }

private:
    // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" ends it.
    std::size_t commentEnd(std::size_t at) const {
        if (html_.compare(at, 1, ">") == 0) return at + 1;
        if (html_.compare(at, 2, "->") == 0) return at + 2;
        for (std::size_t k = html_.find("--", at); k != std::string_view::npos; k = html_.find("--", k + 1)) {
            if (html_.compare(k + 2, 1, ">") == 0) return k + 3;
            if (html_.compare(k + 2, 2, "!>") == 0) return k + 4;
        }
        return html_.size();
    }

    // The '>' that ends a tag, past quoted attribute values.
    std::size_t tagEnd(std::size_t j, bool& selfClosing) const {
        const std::size_t n = html_.size();
        selfClosing = false;
        while (j < n) {
            char c = html_[j];
            if (c == '>') return j;
            if (c == '/') {
                selfClosing = j + 1 < n && html_[j + 1] == '>';
                ++j;
                continue;
            }
            if (c == '=') {
                ++j;
                while (j < n && isTagSpace(html_[j])) ++j;
                if (j < n && (html_[j] == '"' || html_[j] == '\'')) {
                    std::size_t close = html_.find(html_[j], j + 1);
                    if (close == std::string_view::npos) return std::string_view::npos;
                    j = close + 1;
                } else {
                    // Unquoted: a '/' in it ("href=/a/>") does not close the tag.
                    while (j < n && !isTagSpace(html_[j]) && html_[j] != '>') ++j;
                }
                continue;
            }
            ++j;
        }
        return std::string_view::npos;
    }

    // Past the end tag of a raw-text element: "</name" then a space, '/' or '>'.
    std::size_t rawTextEnd(std::size_t at, const std::string& name) const {
        std::string endTag = "</" + name;
        for (std::size_t k = html_.find("</", at); k != std::string_view::npos; k = html_.find("</", k + 2)) {
            if (!startsWithIgnoringCase(html_, k, endTag)) continue;
            std::size_t after = k + endTag.size();
            if (after < html_.size() && !isTagSpace(html_[after]) && html_[after] != '/' && html_[after] != '>')
                continue;
            return after;  // the end tag itself is skipped as a tag with no effect
        }
        return html_.size();
    }

    // Where the parser reads svg or math rules: inside a foreign element
    // that is no integration point back to HTML.
    bool inForeign() const {
        return !open_.empty() && foreign_.back() != kHtml && !isIntegrationPoint(open_.back(), foreign_.back());
    }

    static bool isIntegrationPoint(const std::string& t, char ns) {
        if (ns == kSvg) return t == "foreignobject" || t == "desc" || t == "title";
        return t == "mi" || t == "mo" || t == "mn" || t == "ms" || t == "mtext" || t == "annotation-xml";
    }

    static bool isBreakout(const std::string& t) {
        // Never destroyed: pages are parsed on a queue that outlives static destruction.
        static const auto& tags = *new const std::set<std::string, std::less<>>{
            "b",    "big", "blockquote", "body", "br",   "center", "code", "dd",   "div",   "dl",     "dt",
            "em",   "embed", "h1",       "h2",   "h3",   "h4",     "h5",   "h6",   "head",  "hr",     "i",
            "img",  "li",  "listing",    "menu", "meta", "nobr",   "ol",   "p",    "pre",   "ruby",   "s",
            "small", "span", "strong",   "strike", "sub", "sup",   "table", "tt",  "u",     "ul",     "var",
            "font"};
        return tags.count(t) > 0;
    }

    void open(const std::string& name, std::string_view tagText = {}) {
        foreign_.push_back(name == "svg" ? kSvg : name == "math" ? kMath : inForeign() ? foreign_.back() : kHtml);
        open_.push_back(name);
        keys_.push_back(isFormattingElement(name) ? platform::strings::toLower(tagText) : std::string());
        count(name, +1);
        if (isFormattingListMarker(name)) closedFormatting_.push_back({});
    }

    int depth() const { return depth_ + formattingToRebuild_; }

    // Cells, captions and a few others bound the formatting the parser
    // rebuilds.
    static bool isFormattingListMarker(const std::string& t) {
        return t == "td" || t == "th" || t == "caption" || t == "applet" || t == "object" || t == "marquee" ||
               t == "template";
    }

    // A formatting element closed by something else is rebuilt by the parser
    // at the next text or tag, so it still counts; the parser keeps at most
    // three alike (same tag and attributes) since the last cell or caption.
    void rememberClosedFormatting(const std::string& name, std::string key) {
        int alike = 0;
        std::size_t oldest = closedFormatting_.size();
        for (std::size_t k = closedFormatting_.size(); k > 0; --k) {
            const auto& e = closedFormatting_[k - 1];
            if (e.name.empty()) break;
            if (e.key == key) {
                ++alike;
                oldest = k - 1;
            }
        }
        if (alike >= 3) {
            closedFormatting_.erase(closedFormatting_.begin() + static_cast<std::ptrdiff_t>(oldest));
            --formattingToRebuild_;
        }
        closedFormatting_.push_back({name, std::move(key)});
        ++formattingToRebuild_;
    }

    void forgetFormattingToMarker() {
        while (!closedFormatting_.empty()) {
            bool marker = closedFormatting_.back().name.empty();
            if (!marker) --formattingToRebuild_;
            closedFormatting_.pop_back();
            if (marker) return;
        }
    }

    // The end tag of a formatting element that is no longer open drops it.
    bool forgetClosedFormatting(const std::string& name) {
        for (std::size_t k = closedFormatting_.size(); k > 0; --k) {
            if (closedFormatting_[k - 1].name.empty()) return false;
            if (closedFormatting_[k - 1].name == name) {
                closedFormatting_.erase(closedFormatting_.begin() + static_cast<std::ptrdiff_t>(k - 1));
                --formattingToRebuild_;
                return true;
            }
        }
        return false;
    }


    // Index of the nearest open `name` that no element of `boundaries`
    // hides; npos when there is none.
    template <class Boundary>
    std::size_t inScope(const std::string& name, Boundary boundary) const {
        for (std::size_t k = open_.size(); k > 0; --k) {
            if (open_[k - 1] == name) return k - 1;
            if (boundary(open_[k - 1])) return std::string_view::npos;
        }
        return std::string_view::npos;
    }

    // Pops every element above index k and k itself; `byOwnEndTag` when the
    // element at k is ended by its own end tag.
    void popTo(std::size_t k, bool byOwnEndTag = false) {
        while (open_.size() > k) {
            std::string name = std::move(open_.back());
            std::string key = std::move(keys_.back());
            bool foreign = foreign_.back() != kHtml;
            open_.pop_back();
            keys_.pop_back();
            foreign_.pop_back();
            count(name, -1);
            if (isFormattingListMarker(name)) forgetFormattingToMarker();
            bool ownEnd = byOwnEndTag && open_.size() == k;
            if (!ownEnd && !foreign && isFormattingElement(name)) rememberClosedFormatting(name, std::move(key));
        }
    }

    static bool tableScope(const std::string& t) { return t == "table" || t == "template"; }

    void closeParagraph() {
        std::size_t k = inScope("p", [](const std::string& t) { return isScopeBoundary(t) || t == "button"; });
        if (k != std::string_view::npos) popTo(k, true);
    }

    // A new item closes the open item of its kind unless a special element
    // other than address, div and p lies between.
    void closeListItem(const std::string& name) {
        const bool list = name == "li";
        for (std::size_t k = open_.size(); k > 0; --k) {
            const std::string& t = open_[k - 1];
            if (list ? t == "li" : (t == "dd" || t == "dt")) {
                popTo(k - 1);
                return;
            }
            if (isSpecialElement(t) && t != "address" && t != "div" && t != "p") return;
        }
    }

    // Table parts close what is open inside the part they belong in. Outside
    // a table (or template) the parser ignores them; "p", "li", "dd" and
    // "dt" go anywhere.
    void startTablePart(const std::string& name) {
        if (name == "p" || name == "li" || name == "dd" || name == "dt") {
            open(name);
            return;
        }
        auto stop = [&](const std::string& t) {
            if (tableScope(t)) return true;
            if (name == "td" || name == "th") return t == "tr" || t == "tbody" || t == "thead" || t == "tfoot";
            if (name == "tr") return t == "tbody" || t == "thead" || t == "tfoot";
            return false;
        };
        for (std::size_t k = open_.size(); k > 0; --k) {
            if (stop(open_[k - 1])) {
                popTo(k);
                open(name);
                return;
            }
        }
    }

    void close(const std::string& name) {
        std::size_t k = std::string_view::npos;
        const bool html = !inForeign();
        if (html && name == "p") {
            k = inScope(name, [](const std::string& t) { return isScopeBoundary(t) || t == "button"; });
        } else if (html && (name == "li" || name == "dd" || name == "dt")) {
            k = inScope(name, [](const std::string& t) { return isScopeBoundary(t) || t == "ol" || t == "ul"; });
        } else if (html && (name == "td" || name == "th" || name == "tr" || name == "table" ||
                                     isTableSection(name))) {
            k = inScope(name, &NestingModel::tableScope);
        } else {
            auto match = std::find(open_.rbegin(), open_.rend(), name);
            if (match == open_.rend()) {
                if (html && isFormattingElement(name)) forgetClosedFormatting(name);
                return;
            }
            k = static_cast<std::size_t>(open_.rend() - match) - 1;
            if (isFormattingElement(name) && html) {
                // The adoption agency may keep or rebuild what lies above it.
                if (k + 1 != open_.size()) return;
            } else {
                bool special = isSpecialElement(name);
                for (std::size_t a = k + 1; a < open_.size(); ++a) {
                    if (isScopeBoundary(open_[a]) || (!special && isSpecialElement(open_[a]))) return;
                }
            }
        }
        if (k != std::string_view::npos) popTo(k, true);
    }

    void count(const std::string& name, int delta) {
        if (!isUncountedMarker(name)) depth_ += delta;
        if (name == "select") select_ += delta;
        if (name == "frameset") frameset_ += delta;
    }

    std::string_view html_;
    struct ClosedFormatting {
        std::string name;  // empty for a cell's (or caption's) marker
        std::string key;   // tag and attributes as written, lower-case
    };
    std::vector<std::string> open_;
    std::vector<std::string> keys_;  // of formatting elements, beside open_
    std::vector<ClosedFormatting> closedFormatting_;
    int formattingToRebuild_ = 0;
    int depth_ = 0;  // open elements, markers not counted
    static constexpr char kHtml = 0, kSvg = 1, kMath = 2;
    std::vector<char> foreign_;      // the namespace of each open element
    int select_ = 0;
    int frameset_ = 0;
};

}  // namespace

std::size_t firstTooDeep(std::string_view html, int maxDepth) { return NestingModel(html).firstTooDeep(maxDepth); }

}  // namespace platform::html
