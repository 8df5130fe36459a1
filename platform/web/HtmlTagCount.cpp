/*
 * Scans the page once, left to right. At each '<' it either skips a comment to its "-->" or, when
 * '<' or "</" is followed by an ASCII letter, counts a tag and reads its attributes up to '>'.
 * Quoted values are skipped whole, so a '>' inside one does not end the tag. It returns as soon as
 * a count passes its limit, so the result can be one past maxTags or maxAttributes.
 */
#include "platform/web/HtmlTagCount.hpp"

#include <algorithm>

namespace platform::html {

namespace {

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TagCount countTags(std::string_view html, std::size_t maxTags, std::size_t maxAttributes) {
    TagCount count;
    const std::size_t n = html.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) break;
        i = lt + 1;
        // An unclosed comment swallows the rest of the page, so nothing after it is counted.
        if (html.compare(lt, 4, "<!--") == 0) {
            std::size_t end = html.find("-->", lt + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        std::size_t j = i < n && html[i] == '/' ? i + 1 : i;
        // Text such as "< a", "<3" or "<!DOCTYPE" is no tag, and the scan resumes just past the
        // '<'.
        if (j >= n || !isAsciiLetter(html[j])) continue;
        if (++count.tags > maxTags) return count;
        while (j < n && !isTagSpace(html[j]) && html[j] != '/' && html[j] != '>') ++j;
        std::size_t attributes = 0;
        bool named = false;  // a name was just read: an '=' starts its value
        while (j < n && html[j] != '>') {
            char c = html[j];
            if (isTagSpace(c)) {
                ++j;
            } else if (c == '/') {
                named = false;
                ++j;
            } else if (c == '=' && named) {
                named = false;
                ++j;
                while (j < n && isTagSpace(html[j])) ++j;
                // An unclosed quote runs the value, and so the tag, to the end of the page.
                if (j < n && (html[j] == '"' || html[j] == '\'')) {
                    std::size_t close = html.find(html[j], j + 1);
                    j = close == std::string_view::npos ? n : close + 1;
                } else {
                    while (j < n && !isTagSpace(html[j]) && html[j] != '>') ++j;
                }
            } else {
                // A name; one that starts with '=' too, as gumbo reads it.
                count.mostAttributes = std::max(count.mostAttributes, ++attributes);
                if (attributes > maxAttributes) return count;
                ++j;
                while (j < n && !isTagSpace(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=') ++j;
                named = true;
            }
        }
        i = j;
    }
    return count;
}

}  // namespace platform::html
