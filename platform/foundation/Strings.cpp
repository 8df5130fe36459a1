/*
 * Reads numbers leniently and provides small text helpers. Number reading takes only a leading
 * number. integerValue saturates at the int64 bounds instead of overflowing. doubleValue turns
 * out-of-range results into infinity or zero, using exceedsOne to tell which side of 1 the text's
 * magnitude lies on. The remaining functions are small transforms on string_view with no shared
 * state.
 */
#include "platform/foundation/Strings.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::strings {

namespace {
std::string_view skipSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}
// Whether a decimal number's text (sign, digits, point, exponent) has a
// magnitude of at least 1: its first significant digit stands at or above
// the units place once the exponent is applied.
bool exceedsOne(std::string_view t) {
    // Example: "0.05e2" finds its first significant digit at fractionIndex 2, so place is -2. With
    // exponent 2, -2 >= -2 holds and the value is 5. For "12.3e-5", place is 1, and 1 >= 5 fails.
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    std::int64_t place = 0;  // power of ten of the first significant digit
    bool found = false;
    std::int64_t digitsBeforePoint = 0;
    bool afterPoint = false;
    std::int64_t fractionIndex = 0;
    std::size_t i = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (afterPoint) {
            ++fractionIndex;
            if (!found && c != '0') {
                found = true;
                place = -fractionIndex;
            }
        } else {
            if (found || c != '0') {
                found = true;
                ++digitsBeforePoint;
            }
        }
    }
    // Text with no nonzero digit, such as "0.000e999", is below one.
    if (!found) return false;
    if (digitsBeforePoint > 0) place = digitsBeforePoint - 1;
    std::int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) exponent = integerValue(t.substr(i + 1));
    // A saturated exponent keeps its sign, which is all that decides then.
    if (exponent > 0) return place >= -exponent;
    // An exponent saturated at the int64 minimum always answers false, whatever place is.
    return exponent > -(std::int64_t{1} << 62) && place >= -exponent;
}

}  // namespace

std::int64_t integerValue(std::string_view s) {
    s = skipSpace(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Accumulate as unsigned and saturate, so huge texts never overflow.
    std::uint64_t acc = 0;
    // A negative number may reach one more than the int64 maximum, because the minimum's magnitude
    // is one larger.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (char c : s) {
        if (c < '0' || c > '9') break;
        unsigned d = static_cast<unsigned>(c - '0');
        // Stops before acc * 10 + d could pass the limit, for example "99999999999999999999"
        // returns the int64 maximum.
        if (acc > (limit - d) / 10) {
            acc = limit;
            break;
        }
        acc = acc * 10 + d;
    }
    if (negative) {
        // The saturated negative magnitude cannot be negated as int64, so the minimum is returned
        // directly.
        return acc == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(acc);
    }
    return static_cast<std::int64_t>(acc);
}

double doubleValue(std::string_view s) {
    s = skipSpace(s);
    // from_chars does not accept a leading '+', so it is dropped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity; too small to tell from zero reads as 0.
        if (!exceedsOne(s.substr(0, static_cast<std::size_t>(ptr - s.data())))) return 0.0;
        return (!s.empty() && s.front() == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    // Text that is not a number at all reads as 0.
    return ec == std::errc() ? d : 0.0;
}

bool boolValue(std::string_view s) {
    s = skipSpace(s);
    if (s.empty()) return false;
    char c = s.front();
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    // Other text counts as its leading integer: "no" and "-0" are false, " 3" is true.
    return integerValue(s) != 0;
}

std::int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    // Values at or beyond the int64 range saturate instead of converting with undefined behavior.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::string formatNumber(double d) {
    char buf[64];
    // to_chars writes the shortest text that reads back exactly. The 64-byte buffer fits any
    // double, and "0" is returned if to_chars fails.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

std::string formatFixed(double d) {
    // %f prints every integer digit, and the largest doubles need over 300 characters.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", d);
    return buf;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view x) {
    return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string toLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // Running i up to s.size() emits the last field. So "" gives one empty string, and "a,,b"
    // gives "a", "", "b".
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool isWebAddress(std::string_view s) {
    std::string lower = toLower(s.substr(0, 8));
    return startsWith(lower, "http://") || startsWith(lower, "https://");
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // The lead byte sets the sequence length. A sequence also needs that many bytes present
        // and all continuation bytes of the form 10xxxxxx.
        bool whole = len > 0 && i + len <= utf8.size();
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++units;
            ++i;
            continue;
        }
        // A four-byte sequence is beyond U+FFFF and takes a surrogate pair.
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::string trim(std::string_view s) {
    s = skipSpace(s);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two characters after the '%', so "%4" at the end is copied as is.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Example: "%2F" gives hi 2 and lo 15, so the byte 47.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace platform::strings
