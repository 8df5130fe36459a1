/*
 * Address helpers built on libcurl's URL API and on plain character checks. resolve parses the
 * base into a CURLU handle, applies the reference on top and reads back the combined address.
 * fromString and scheme only scan the text and never call curl, and isHttpOrHttps builds on
 * scheme.
 */
#include "platform/web/Url.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace platform::url {

namespace {
// Hands the handle to curl_url_cleanup on every return path of resolve.
struct UrlHandleDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Spaces are kept (and encoded) the way browsers accept them in attributes.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;
}  // namespace

std::optional<std::string> resolve(const std::string& base, const std::string& reference) {
    // An embedded NUL is refused, because c_str() would hand curl a string cut short at it.
    if (base.empty() || base.find('\0') != std::string::npos || reference.find('\0') != std::string::npos)
        return std::nullopt;
    UrlHandle h(curl_url());
    if (!h || curl_url_set(h.get(), CURLUPART_URL, base.c_str(), kParseFlags) != CURLUE_OK) return std::nullopt;
    // An empty reference is the base itself, without its fragment; a
    // fragment alone keeps the whole base (curl would drop its last segment).
    if (reference.empty() || reference.front() == '#') {
        // An empty reference or "#" alone passes nullptr, which removes the fragment; "#top"
        // passes "top", which is URL-encoded as it is set.
        const char* fragment = reference.size() > 1 ? reference.c_str() + 1 : nullptr;
        if (curl_url_set(h.get(), CURLUPART_FRAGMENT, fragment, fragment ? CURLU_URLENCODE : 0) != CURLUE_OK)
            return std::nullopt;
    } else if (curl_url_set(h.get(), CURLUPART_URL, reference.c_str(), kParseFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    char* out = nullptr;
    if (curl_url_get(h.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out) return std::nullopt;
    std::string result(out);
    curl_free(out);
    return result;
}

// Only checks the text: unreserved and reserved ASCII characters, %-escapes of two hex digits and
// at most one '#' pass. The text is returned unchanged.
std::optional<std::string> fromString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    static const std::string allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    bool seenFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Fewer than two characters after '%' also fails; for "a%4", i is 1 and 1 + 2 >= 3.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return std::nullopt;
            i += 2;
            continue;
        }
        if (c == '#') {
            if (seenFragment) return std::nullopt;
            seenFragment = true;
            continue;
        }
        if (allowed.find(c) == std::string::npos) return std::nullopt;
    }
    return text;
}

std::string scheme(const std::string& address) {
    auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(address[0]))) return {};
    std::string s;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        s.push_back(static_cast<char>(std::tolower(c)));
    }
    return s;
}

bool isHttpOrHttps(const std::string& address) {
    std::string s = scheme(address);
    return s == "http" || s == "https";
}

}  // namespace platform::url
