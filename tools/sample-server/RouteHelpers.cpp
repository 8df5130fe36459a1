/*
 * Reads request parameters and shapes data records for the route files. Video rows are copied with
 * internal fields dropped, and watch-later rows also get their numeric fields converted. Stream
 * addresses are parsed back to ids, and "{{base}}" placeholders are expanded into the server's
 * address when a reply is written.
 */
#include "tools/sample-server/RouteHelpers.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace sampleserver {

const char* const kJsonType = "application/json; charset=utf-8";

const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x91, 0x68,
    0x36, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x78, 0xcf, 0xcb, 0x40,
    0x12, 0x62, 0x18, 0xd5, 0x30, 0xaa, 0x61, 0xf8, 0x6a, 0x00, 0x00, 0xe8, 0xae, 0xfc, 0x01, 0x31,
    0x20, 0xc7, 0x98, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::size_t kPngSize = sizeof(kPng);

// A request parameter from the query, a url-encoded form or a multipart part.
std::string param(const httplib::Request& req, const char* key) {
    // Query and url-encoded fields win over a multipart part of the same name. A key found nowhere
    // gives empty text, so callers cannot tell a missing parameter from an empty one.
    if (req.has_param(key)) return req.get_param_value(key);
    if (req.has_file(key)) return req.get_file_value(key).content;
    return "";
}

// Leading decimal digits as a page number; 1 when there are none.
long long pageNumber(const std::string& text) {
    long long n = 0;
    std::size_t i = 0;
    while (i < text.size() && i < 9 && std::isdigit(static_cast<unsigned char>(text[i]))) n = n * 10 + (text[i++] - '0');
    return n < 1 ? 1 : n;
}

std::vector<std::string> splitTags(const std::string& tags) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
    };
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == ',' || tags[i] == ' ') {
            flush();
        } else if (tags.compare(i, 3, "\xef\xbc\x8c") == 0) {  // full-width comma
            flush();
            i += 2;
        } else {
            cur += tags[i];
        }
    }
    flush();
    return out;
}

// Escapes the characters that would open markup or end a double-quoted attribute; every other byte
// passes through.
std::string htmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

long long number(const json& v, const char* key) {
    // std::stoll reads a leading integer, so "12" and "12 views" both give 12. Text without a
    // number, a value out of range, or a missing key (through the default "0") gives 0.
    std::string text = v.value(key, "0");
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

// The fields a list row reads; the data's own "stream" and "page" stay inside.
json videoOut(const json& v) {
    json out = v;
    out.erase("stream");
    out.erase("page");
    return out;
}

// Watch-later rows carry their ids and counts as numbers.
json seeLaterOut(const json& v) {
    json out = videoOut(v);
    for (const char* key : {"b_id", "cat_id", "comment_count", "id", "like_count", "match_id", "open_way", "rank", "type"}) {
        out[key] = number(v, key);
    }
    return out;
}

std::vector<std::string> idsOf(const json& list) {
    std::vector<std::string> out;
    // Anything but an array gives no ids, and non-text entries are skipped; order and duplicates
    // are kept.
    if (!list.is_array()) return out;
    for (const auto& id : list) {
        if (id.is_string()) out.push_back(id.get<std::string>());
    }
    return out;
}

// The id of one of this server's own streams, "http(s)://<host>/media/hls/<id>/index.m3u8".
std::optional<std::string> ownStreamId(const std::string& url) {
    std::size_t at = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
    if (at == 0) return std::nullopt;
    std::size_t slash = url.find('/', at);
    if (slash == std::string::npos || slash == at || url.find_first_of("?#", at) < slash) return std::nullopt;
    const std::string prefix = "/media/hls/", suffix = "/index.m3u8";
    std::string path = url.substr(slash);
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    static const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    // As in the HLS routes, the id holds 1 to 64 of these characters, so a slash or dot never
    // reaches the media lookup.
    if (id.size() > 64 || id.find_first_not_of(allowed) != std::string::npos) return std::nullopt;
    return id;
}

void appendWithBase(std::string& out, std::string_view text, const std::string& base) {
    static constexpr std::string_view placeholder = "{{base}}";
    std::size_t from = 0;
    for (auto pos = text.find(placeholder); pos != std::string_view::npos; pos = text.find(placeholder, from)) {
        out.append(text.substr(from, pos - from));
        out.append(base);
        from = pos + placeholder.size();
    }
    out.append(text.substr(from));
}

}  // namespace sampleserver
