#pragma once
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the sample server's routes share: reading a request's parameters and
// shaping the data's records as the app reads them.
namespace sampleserver {

using nlohmann::json;

extern const char* const kJsonType;
// A 16x16 PNG in the app's red: a picture the images folder does not have.
extern const unsigned char kPng[];
extern const std::size_t kPngSize;

// A request parameter from the query, a url-encoded form or a multipart part.
std::string param(const httplib::Request& req, const char* key);
// Leading decimal digits as a page number; 1 when there are none.
long long pageNumber(const std::string& text);
std::vector<std::string> splitTags(const std::string& tags);
std::string htmlEscape(const std::string& s);
long long number(const json& v, const char* key);
// The fields a list row reads; the data's own "stream" and "page" stay inside.
json videoOut(const json& v);
// Watch-later rows carry their ids and counts as numbers.
json seeLaterOut(const json& v);
std::vector<std::string> idsOf(const json& list);
// Appends `text` with every "{{base}}" in it replaced by `base`.
void appendWithBase(std::string& out, std::string_view text, const std::string& base);
// The id of one of this server's own streams, "http(s)://<host>/media/hls/<id>/index.m3u8".
std::optional<std::string> ownStreamId(const std::string& url);

}  // namespace sampleserver
