// The media: the playlist action, video pages, mp4 and HLS files, the store lookup and pictures.
#include "tools/sample-server/RouteHelpers.hpp"
#include "tools/sample-server/SampleServer.hpp"

#include <algorithm>

#include "platform/net/ByteRangeReply.hpp"
#include "platform/net/ConnectionServer.hpp"

namespace sampleserver {

namespace {

// The bytes of a medium held by the library, the ranges asked for streamed
// from it: overlapping ranges are one part, and a reply of more parts than a
// player asks for is the whole medium.
constexpr platform::ByteRangeReply::Policy kMediaRanges{true, 8};
constexpr std::size_t kMediaSlice = 256 * 1024;

void sendMedia(const httplib::Request& req, httplib::Response& res, const std::string& bytes, const char* type) {
    // The total size also on partial replies: the app's downloader reads it.
    res.set_header("X-Filesize", std::to_string(bytes.size()));
    // The library outlives the server, which answers no request after it stopped.
    platform::ByteRangeReply::answer(
        req, res, bytes.size(), type,
        [&bytes](std::uint64_t offset, std::size_t length, httplib::DataSink& sink) {
            return platform::ConnectionServer::sendBytes(sink, nullptr, bytes.data() + offset, std::min(length, kMediaSlice));
        },
        kMediaRanges);
}

}  // namespace

void SampleServer::parseM3u8(const httplib::Request& req, httplib::Response& res) {
    // Only this server's own streams resolve; the address is never fetched.
    const auto id = ownStreamId(param(req, "url"));
    const MediaLibrary::HlsStream* stream = id ? media_.hls(*id) : nullptr;
    if (!stream) return reply(res, "404", "无法解析该视频地址");
    json segments = json::array();
    for (std::size_t i = 0; i < stream->segments.size(); ++i) {
        segments.push_back("{{base}}media/hls/" + *id + "/" + std::to_string(i) + ".ts");
    }
    sendJson(res, json{{"status", "200"}, {"data", segments}, {"m3u8", MediaLibrary::playlistText(*stream)}});
}

void SampleServer::videoPage(const httplib::Request& req, httplib::Response& res) {
    const json* v = data_.video(req.matches[1].str());
    if (!v) {
        res.status = 404;
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>404</title></head>"
                        "<body><p>视频不存在</p></body></html>",
                        "text/html; charset=utf-8");
        return;
    }
    const std::string title = htmlEscape(v->value("video_title", ""));
    const std::string stream = htmlEscape(v->value("stream", ""));
    const std::string poster = htmlEscape(v->value("video_thumbimg", ""));
    const bool hls = stream.find(".m3u8") != std::string::npos;
    std::string player;
    if (v->value("page", "video") == "source") {
        player = "<video controls poster=\"" + poster + "\">\n      <source src=\"" + stream + "\" type=\"" +
                 (hls ? "application/x-mpegURL" : "video/mp4") + "\">\n    </video>";
    } else {
        player = "<video src=\"" + stream + "\" poster=\"" + poster + "\" controls></video>";
    }
    // The two videos after this one in the data, as links a reader can follow.
    std::string more;
    const std::size_t count = data_.videos.size();
    const auto at = data_.videoIndex.find(req.matches[1].str());
    for (std::size_t k = 1; at != data_.videoIndex.end() && k <= 2 && k < count; ++k) {
        const json& next = data_.videos[(at->second + k) % count];
        more += "\n    <li><a href=\"{{base}}pages/video/" + htmlEscape(next.value("id", "")) + ".html\">" +
                htmlEscape(next.value("video_title", "")) + "</a></li>";
    }
    if (!more.empty()) more = "\n  <h2>相关视频</h2>\n  <ul>" + more + "\n  </ul>";
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"utf-8\">\n  <title>" + title +
                       "</title>\n</head>\n<body>\n  <h1>" + title + "</h1>\n  <div class=\"player\">\n    " + player +
                       "\n  </div>\n  <p class=\"tags\">" + htmlEscape(v->value("tags", "")) + "</p>" + more +
                       "\n</body>\n</html>\n";
    res.set_content(withBase(html), "text/html; charset=utf-8");
}

void SampleServer::mp4File(const httplib::Request& req, httplib::Response& res) {
    const std::string* bytes = media_.mp4(req.matches[1].str());
    if (!bytes) {
        res.status = 404;
        return;
    }
    sendMedia(req, res, *bytes, "video/mp4");
}

void SampleServer::hlsPlaylist(const httplib::Request& req, httplib::Response& res) {
    const MediaLibrary::HlsStream* stream = media_.hls(req.matches[1].str());
    if (!stream) {
        res.status = 404;
        return;
    }
    res.set_content(MediaLibrary::playlistText(*stream), "application/vnd.apple.mpegurl");
}

void SampleServer::hlsSegment(const httplib::Request& req, httplib::Response& res) {
    const MediaLibrary::HlsStream* stream = media_.hls(req.matches[1].str());
    const std::size_t index = std::stoul(req.matches[2].str());
    if (!stream || index >= stream->segments.size()) {
        res.status = 404;
        return;
    }
    sendMedia(req, res, stream->segments[index], "video/mp2t");
}

// The application store's lookup, so update checks can be tried locally.
void SampleServer::storeLookup(const httplib::Request&, httplib::Response& res) {
    nlohmann::json result = {{"version", data_.settings.value("store_version", "1.0")}};
    nlohmann::json body = {{"resultCount", 1}, {"results", nlohmann::json::array({result})}};
    res.set_content(body.dump(), "text/javascript; charset=utf-8");
}

void SampleServer::image(const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "max-age=86400");
    if (const auto* picture = data_.images.find(req.matches[1].str())) {
        res.set_content(picture->bytes, picture->contentType);
        return;
    }
    res.set_content(std::string(reinterpret_cast<const char*>(kPng), kPngSize), "image/png");
}

}  // namespace sampleserver
