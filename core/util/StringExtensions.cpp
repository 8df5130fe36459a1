/*
 * Implements the text helpers used by the store check and the app: MD5 hex names, percent-encoding
 * through the HTTP client, a digit-aware comparison for version strings, and a format filler for
 * resource strings. compareNumeric and fillFormat each do a single left-to-right pass with no
 * state shared between calls.
 */
#include "core/util/StringExtensions.hpp"

#include "platform/foundation/Digest.hpp"
#include "platform/net/HttpClient.hpp"

namespace StringExtensions {

std::string MD5(const std::string& text) {
    // The text as a C string: hashing stops at an embedded zero byte.
    return platform::md5Hex(std::string_view(text.c_str()));
}

std::string urlEncode(const std::string& utf8) { return platform::HttpClient::percentEncode(utf8); }

// Example: "10.0" against "7.1" compares the runs "10" and "7". Their lengths are 2 and 1, so the
// result is 1. "7" against "7.1" runs out on the left first and gives -1.
int compareNumeric(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare digit runs by value without converting (no overflow):
            // skip leading zeros, then the longer run is larger, else text order.
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Leading zeros are skipped but one digit is always kept, so "007" and "7" compare
            // equal and "000" counts as "0".
            std::size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            int c = a.compare(is, ie - is, b, js, je - js);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
        } else {
            // Bytes are compared as unsigned, so UTF-8 lead bytes (0x80 and up) sort after ASCII.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string fillFormat(const std::string& format, const std::vector<std::string>& texts) {
    auto text = [&texts](std::size_t index) { return index < texts.size() ? texts[index] : std::string(); };
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' as the last character cannot start a directive and is copied as it is.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                out += text(next++);
                ++i;
                continue;
            }
            // compare reads at most the two characters after '%', and a shorter tail at the end of
            // the format simply fails to match.
            if (format.compare(i + 1, 2, "ld") == 0) {
                out += text(next++);
                i += 2;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // "%N$@": the N-th text, whatever the order.
            std::size_t j = i + 1;
            while (j < format.size() && j < i + 4 && format[j] >= '0' && format[j] <= '9') ++j;
            if (j > i + 1 && format.compare(j, 2, "$@") == 0) {
                auto n = std::stoul(format.substr(i + 1, j - i - 1));
                // Positional texts do not advance the running index. Example: "%2$@ %1$@" with
                // {"a", "b"} gives "b a". "%0$@" is copied literally.
                if (n > 0) {
                    out += text(n - 1);
                    i = j + 1;
                    continue;
                }
            }
        }
        // Any other sequence, such as "%d", is copied character by character.
        out += format[i];
    }
    return out;
}

}  // namespace StringExtensions
