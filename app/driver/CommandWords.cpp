/*
 * Splits a command line into words and reads numbers from its words. Both words and restAfter
 * treat unquoted spaces and tabs as separators, and each double quote toggles a quoted run. The
 * two number readers return -1 for anything they refuse.
 */
#include "app/driver/CommandWords.hpp"

#include <algorithm>

#include "platform/foundation/Strings.hpp"

namespace command_words {

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    // any records that a word has begun even when it holds no characters, so `say ""` gives
    // {"say", ""}: the quotes set any, and the word is pushed empty at the end; the quote
    // characters themselves are never kept.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// Skips n words by the same quoting rule as words, then trims. For `echo "hi there"` with n=1 it
// gives hi there, but `echo "a b" c` keeps its quotes because the last character is not a quote.
std::string restAfter(const std::string& line, int n) {
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string rest = line.substr(i);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return rest;
}

long wholeNumber(const std::string& s) {
    // Nine digits at most (999999999) keeps stol within range; signs are refused, so "-3" and "+3"
    // both give -1.
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(s);
}

double seconds(const std::string& s) {
    // Only digits and dots pass, so signs, exponents and spaces give -1; the value must then be
    // above 0 and at most 86400, so "0" gives -1 and "0.5" gives 0.5.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return -1;
    double v = platform::strings::doubleValue(s);
    return v > 0 && v <= 86400 ? v : -1;
}

}  // namespace command_words
