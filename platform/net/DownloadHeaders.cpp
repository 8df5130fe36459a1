/*
 * Parses the two download reply headers the app reads, Content-Range and X-Filesize.
 */
#include "platform/net/DownloadHeaders.hpp"

#include "platform/foundation/Strings.hpp"

namespace platform::download {

// Rejects a value with no dash or slash, or with a dash at the start or after the slash. "bytes
// 5-4/10" is parsed but answers false, and a total that is not digits, such as "*", gives -1.
bool parseContentRange(const std::string& value, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
    std::string v = strings::trim(value);
    if (!strings::startsWith(strings::toLower(v), "bytes ")) return false;
    v = strings::trim(v.substr(6));
    auto dash = v.find('-');
    auto slash = v.find('/');
    if (dash == std::string::npos || slash == std::string::npos || dash > slash || dash == 0) return false;
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    std::string a = v.substr(0, dash), b = v.substr(dash + 1, slash - dash - 1), t = v.substr(slash + 1);
    if (!digits(a) || !digits(b)) return false;
    first = strings::integerValue(a);
    last = strings::integerValue(b);
    total = digits(t) ? strings::integerValue(t) : -1;
    return last >= first;
}

// A missing header gives 0; any present value goes through strings::integerValue.
std::int64_t fileSizeHeader(const HttpHeaders& headers) {
    auto it = headers.find("X-Filesize");
    return it == headers.end() ? 0 : strings::integerValue(it->second);
}

}  // namespace platform::download
