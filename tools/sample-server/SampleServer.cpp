#include "tools/sample-server/SampleServer.hpp"
#include "tools/sample-server/OpenPlatformRoutes.hpp"

#include "platform/net/ConnectionServer.hpp"

#include <httplib.h>

#include <cstring>
#include <string_view>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace sampleserver {

namespace {

using nlohmann::json;

const char* const kJsonType = "application/json; charset=utf-8";
const std::string kLocalHost = "127.0.0.1";

// A 16x16 PNG in the app's red: a picture the images folder does not have.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x91, 0x68,
    0x36, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x78, 0xcf, 0xcb, 0x40,
    0x12, 0x62, 0x18, 0xd5, 0x30, 0xaa, 0x61, 0xf8, 0x6a, 0x00, 0x00, 0xe8, 0xae, 0xfc, 0x01, 0x31,
    0x20, 0xc7, 0x98, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A request parameter from the query, a url-encoded form or a multipart part.
std::string param(const httplib::Request& req, const char* key) {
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

std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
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
    if (!list.is_array()) return out;
    for (const auto& id : list) {
        if (id.is_string()) out.push_back(id.get<std::string>());
    }
    return out;
}

// Log lines never carry a password hash, an open-platform secret or an access
// token, even when a client puts them in the query.
// (By hand: std::regex recurses once per character and a long target would
// overflow the server thread's stack.)
std::string redacted(const std::string& target) {
    std::string out;
    std::size_t i = 0;
    while (i < target.size()) {
        bool fieldStart = i == 0 || target[i - 1] == '?' || target[i - 1] == '&';
        for (const std::string secret : {"pwd=", "secret=", "access_token="}) {
            if (fieldStart && target.compare(i, secret.size(), secret) == 0) {
                out += secret + "***";
                i = target.find('&', i);
                break;
            }
        }
        if (i == std::string::npos) break;
        out += target[i++];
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
    if (id.size() > 64 || id.find_first_not_of(allowed) != std::string::npos) return std::nullopt;
    return id;
}

}  // namespace

std::unique_ptr<SampleServer> SampleServer::create(const std::string& dataDir, Options options, std::string& error) {
    // A value of an unexpected kind in a data file makes json::value() or
    // get<>() throw; it is a malformed data folder like any other.
    try {
        auto data = SampleData::load(dataDir, error);
        if (!data) return nullptr;
        auto calendar = MatchCalendar::fromJson(data->matches, error);
        if (!calendar) return nullptr;
        auto media = MediaLibrary::fromJson(data->media, error, dataDir);
        if (!media) return nullptr;
        auto accounts = AccountBook::fromJson(data->accounts, error);
        if (!accounts) return nullptr;
        return std::unique_ptr<SampleServer>(new SampleServer(std::move(*data), std::move(*calendar), std::move(*media),
                                                              std::move(*accounts), std::move(options)));
    } catch (const nlohmann::json::exception& e) {
        error = dataDir + ": a data file holds a value of the wrong kind (" + e.what() + ")";
        return nullptr;
    }
}

SampleServer::SampleServer(SampleData data, MatchCalendar calendar, MediaLibrary media, AccountBook accounts,
                           Options options)
    : data_(std::move(data)),
      calendar_(std::move(calendar)),
      media_(std::move(media)),
      accounts_(std::move(accounts)),
      options_(std::move(options)),
      http_(std::make_unique<platform::ConnectionServer>()) {
    comments_ = data_.comments;
    for (const auto& c : comments_) nextCommentId_ = std::max(nextCommentId_, number(c, "id") + 1);
    actions_ = {
        {"indexVideo", {"zvnoFour", &SampleServer::indexVideo, true}},
        {"tobtob", {"zvnoFour", &SampleServer::activity, true}},
        {"matchOne", {"zvnoFour", &SampleServer::matchOne, true}},
        {"videoOne", {"zvnoFour", &SampleServer::videoOne, true}},
        {"match", {"zvnoFour", &SampleServer::matchList, true}},
        {"relatedVideo", {"zvnoFour", &SampleServer::relatedVideo, true}},
        {"matchVideo", {"zvnoFour", &SampleServer::matchVideo, true}},
        {"logVideo", {"zvnoFour", &SampleServer::logVideo, true}},
        {"videoComment", {"zvnoFour", &SampleServer::videoComment}},
        {"addVideoComment", {"zvnoFour", &SampleServer::addVideoComment}},
        {"addVideoView", {"zvnoFour", &SampleServer::accepted}},
        {"updateVideo", {"zvnoFour", &SampleServer::accepted}},
        {"addWatchLaterVideo", {"zvnoFour", &SampleServer::addWatchLater}},
        {"watchLaterVideo", {"zvnoFour", &SampleServer::watchLater}},
        {"delWatchLaterVideo", {"zvnoFour", &SampleServer::delWatchLater}},
        {"recommendVideo", {"zvnoFour", &SampleServer::recommendVideo, true}},
        {"fuliVideo", {"zvnoFour", &SampleServer::fuliVideo, true}},
        {"isSaleing", {"zvnoFour", &SampleServer::isSaleing}},
        {"login", {"zvnoFour", &SampleServer::login}},
        {"register", {"zvnoFour", &SampleServer::registerAccount}},
        {"loginForOther", {"zvnoFour", &SampleServer::loginForOther}},
        {"userInfo", {"zvnoFour", &SampleServer::userInfo}},
        {"loginOut", {"zvnoFour", &SampleServer::loginOut}},
        {"baiduPushBind", {"zvno", &SampleServer::accepted}},
        {"parseM3u8", {"main", &SampleServer::parseM3u8}},
    };
    configureConnections();
    installRoutes();
}

SampleServer::~SampleServer() { stop(); }

void SampleServer::configureConnections() {
    // Clients keep their connection for as long as they like; an idle one
    // is let go after a while, and stop() ends idle ones at once.
    http_->set_keep_alive_max_count(std::numeric_limits<int>::max());
    http_->set_keep_alive_timeout(kKeepAliveSeconds);
}

void SampleServer::installRoutes() {
    auto bindTo = [this](Handler h) {
        return [this, h](const httplib::Request& req, httplib::Response& res) { (this->*h)(req, res); };
    };
    http_->Get("/index.php", bindTo(&SampleServer::dispatch));
    http_->Post("/index.php", bindTo(&SampleServer::dispatch));
    http_->Get(R"(/pages/video/(\d{1,12})\.html)", bindTo(&SampleServer::videoPage));
    http_->Get(R"(/media/([A-Za-z0-9_-]{1,64})\.mp4)", bindTo(&SampleServer::mp4File));
    http_->Get(R"(/media/hls/([A-Za-z0-9_-]{1,64})/index\.m3u8)", bindTo(&SampleServer::hlsPlaylist));
    http_->Get(R"(/media/hls/([A-Za-z0-9_-]{1,64})/(\d{1,6})\.ts)", bindTo(&SampleServer::hlsSegment));
    http_->Get(R"(/img/([A-Za-z0-9_.-]{1,64})\.(png|jpg))", bindTo(&SampleServer::image));
    http_->Get("/lookup", bindTo(&SampleServer::storeLookup));
    installOpenPlatformRoutes(*http_);
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content("not found\n", "text/plain; charset=utf-8");
    });
    http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (options_.log) options_.log(req.method + " " + redacted(req.target) + " " + std::to_string(res.status));
    });
}

int SampleServer::bind(int port) {
    port_ = http_->bindAndListen(kLocalHost, port);
    return port_;
}

std::string SampleServer::baseUrl() const { return "http://" + kLocalHost + ":" + std::to_string(port_) + "/"; }

bool SampleServer::run() { return port_ > 0 && http_->listen_after_bind(); }

void SampleServer::stop() {
    if (http_) http_->stop();
}

std::time_t SampleServer::now() const { return options_.clock ? options_.clock() : std::time(nullptr); }

std::string SampleServer::withBase(std::string text) const {
    static constexpr std::string_view placeholder = "{{base}}";
    auto pos = text.find(placeholder);
    if (pos == std::string::npos) return text;
    // Copied once into a new text: replacing in place would shift the rest
    // of the reply at every address.
    const std::string base = baseUrl();
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t from = 0;
    for (; pos != std::string::npos; pos = text.find(placeholder, from)) {
        out.append(text, from, pos - from);
        out.append(base);
        from = pos + placeholder.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

void SampleServer::sendJson(httplib::Response& res, const json& body) const {
    // Text from clients may hold broken UTF-8; replace it rather than fail.
    res.set_content(withBase(body.dump(-1, ' ', false, json::error_handler_t::replace)), kJsonType);
}

void SampleServer::reply(httplib::Response& res, const std::string& status, json data) const {
    // Moved in, not copied: a list of thousands of comments is copied
    // twice over by an initializer list.
    json body = json::object();
    body["status"] = status;
    body["data"] = std::move(data);
    sendJson(res, body);
}

std::string SampleServer::sessionToken(const httplib::Request& req) const {
    const std::string name = data_.settings.value("session_cookie", "md_session") + "=";
    const std::string cookies = req.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < cookies.size()) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos) end = cookies.size();
        std::string part = cookies.substr(pos, end - pos);
        part.erase(0, part.find_first_not_of(' '));
        if (part.compare(0, name.size(), name) == 0) return part.substr(name.size());
        pos = end + 1;
    }
    return "";
}

std::optional<json> SampleServer::signedInUser(const httplib::Request& req) const {
    return accounts_.userForToken(sessionToken(req));
}

json SampleServer::videoList(const std::vector<std::string>& ids) const {
    json out = json::array();
    for (const auto& id : ids) {
        if (const json* v = data_.video(id)) out.push_back(videoOut(*v));
    }
    return out;
}

json SampleServer::listPage(const json& list, const httplib::Request& req, bool byCursor) const {
    const std::vector<std::string> ids = idsOf(list);
    const std::size_t size = static_cast<std::size_t>(std::clamp(data_.settings.value("page_size", 10), 1, 100));
    std::size_t start = 0;
    const std::string cursor = param(req, "video_id");
    if (byCursor && !cursor.empty()) {
        auto it = std::find(ids.begin(), ids.end(), cursor);
        start = it == ids.end() ? ids.size() : static_cast<std::size_t>(it - ids.begin()) + 1;
    } else {
        start = static_cast<std::size_t>(pageNumber(param(req, "page")) - 1) * size;
    }
    std::vector<std::string> slice;
    for (std::size_t i = start; i < ids.size() && slice.size() < size; ++i) slice.push_back(ids[i]);
    return videoList(slice);
}

void SampleServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    const std::string controller = param(req, "c");
    const std::string action = param(req, "a");
    auto it = actions_.find(action);
    if (it == actions_.end() || it->second.controller != controller) {
        reply(res, "404", "未知的接口: " + controller + "/" + action);
        return;
    }
    if (!it->second.cacheable || req.method != "GET") {
        (this->*(it->second.handler))(req, res);
        return;
    }
    // The same address in the same second gets the same reply text.
    const std::string key = std::to_string(now()) + " " + req.target;
    {
        std::lock_guard lock(cacheMutex_);
        if (auto hit = replyCache_.find(key); hit != replyCache_.end()) {
            res.set_content(hit->second, kJsonType);
            return;
        }
    }
    (this->*(it->second.handler))(req, res);
    std::lock_guard lock(cacheMutex_);
    if (replyCache_.size() >= kCachedReplies) replyCache_.clear();
    replyCache_.emplace(key, res.body);
}

void SampleServer::indexVideo(const httplib::Request& req, httplib::Response& res) {
    const std::string type = param(req, "type");
    json body{{"status", "200"}};
    if (type == "banner" || type == "cat") {
        json data = json::array();
        if (type == "banner") {
            data = videoList(idsOf(data_.home.value("banner", json::array())));
        } else {
            for (const auto& cat : data_.home.value("categories", json::array())) {
                data.push_back({{"id", cat.value("id", "")}, {"name", cat.value("name", "")},
                                {"rank", cat.value("rank", "")}, {"video", videoList(idsOf(cat.value("videos", json::array())))}});
            }
        }
        const json pos = data_.home.value(type == "banner" ? "banner_position" : "categories_position", json::object());
        body["data"] = data;
        body["row"] = pos.value("row", 0);
        body["section"] = pos.value("section", 0);
    } else if (type == "hot") {
        body["data"] = listPage(data_.home.value("ranking", json::array()), req, false);
    } else if (type == "latest") {
        body["data"] = listPage(data_.home.value("latest", json::array()), req, true);
    } else {
        body["data"] = json::array();
    }
    sendJson(res, body);
}

void SampleServer::activity(const httplib::Request&, httplib::Response& res) {
    const json a = data_.home.value("activity", json::object());
    json data{{"avatar", a.value("avatar", "")}, {"title", a.value("title", "")},
              {"url", a.value("url", "")}, {"type", a.value("type", "web")}};
    if (const json* v = data_.video(a.value("video", ""))) data["video"] = videoOut(*v);
    reply(res, "200", std::move(data));
}

void SampleServer::matchOne(const httplib::Request& req, httplib::Response& res) {
    if (auto m = calendar_.match(param(req, "match_id"), now())) {
        reply(res, "200", *m);
    } else {
        reply(res, "404", "比赛不存在");
    }
}

void SampleServer::videoOne(const httplib::Request& req, httplib::Response& res) {
    if (const json* v = data_.video(param(req, "video_id"))) {
        reply(res, "200", videoOut(*v));
    } else {
        reply(res, "404", "视频不存在");
    }
}

void SampleServer::matchList(const httplib::Request& req, httplib::Response& res) {
    MatchCalendar::Page page = calendar_.page(param(req, "type"), param(req, "date"), now());
    sendJson(res, json{{"status", "200"}, {"data", page.days}, {"row", page.row}, {"section", page.section}});
}

void SampleServer::relatedVideo(const httplib::Request& req, httplib::Response& res) {
    // The app encodes the tags once itself before its client encodes them again.
    const std::vector<std::string> wanted = splitTags(percentDecode(param(req, "tags")));
    const std::string self = param(req, "video_id");
    const std::size_t size = static_cast<std::size_t>(std::clamp(data_.settings.value("page_size", 10), 1, 100));
    std::vector<std::string> ids;
    for (const auto& v : data_.videos) {
        const std::string id = v.value("id", "");
        if (id == self || ids.size() >= size) continue;
        const std::vector<std::string> tags = splitTags(v.value("tags", ""));
        bool shared = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) {
            return std::find(wanted.begin(), wanted.end(), t) != wanted.end();
        });
        if (shared) ids.push_back(id);
    }
    if (ids.empty()) {
        for (const auto& id : idsOf(data_.home.value("latest", json::array()))) {
            if (id != self && ids.size() < size) ids.push_back(id);
        }
    }
    reply(res, "200", videoList(ids));
}

void SampleServer::matchVideo(const httplib::Request& req, httplib::Response& res) {
    const std::string matchId = param(req, "match_id");
    const json* src = calendar_.source(matchId);
    json data = json::array();
    if (src && param(req, "type") == "2") {
        // Live signals: each opens the web page of the stream it names.
        for (const auto& l : src->value("live", json::array())) {
            const json* v = data_.video(l.value("video", ""));
            if (!v) continue;
            json entry = videoOut(*v);
            entry["match_id"] = matchId;
            entry["video_title"] = l.value("content", "");
            data.push_back(entry);
        }
    } else if (src) {
        for (json v : videoList(idsOf(src->value("videos", json::array())))) {
            v["match_id"] = matchId;
            data.push_back(v);
        }
    }
    reply(res, "200", std::move(data));
}

void SampleServer::logVideo(const httplib::Request& req, httplib::Response& res) {
    const json* src = calendar_.source(param(req, "match_id"));
    reply(res, "200", src ? videoList(idsOf(src->value("history", json::array()))) : json::array());
}

json SampleServer::commentUser(const std::string& uid) const {
    if (auto user = accounts_.userByUid(uid)) return *user;
    return {{"uid", uid}, {"nickname", "球迷" + uid}, {"level", "0"},
            {"avatar", "{{base}}img/avatar-default.png"}, {"credits", "0"}, {"checkin", "0"}};
}

void SampleServer::videoComment(const httplib::Request& req, httplib::Response& res) {
    const std::string videoId = param(req, "video_id");
    const std::string matchId = param(req, "match_id");
    // Written comment by comment into the reply's text: a list of thousands
    // is never held as values a second time. The text is what sendJson
    // writes for {"data": [...], "status": "200"}.
    std::string text = "{\"data\":[";
    {
        std::lock_guard lock(mutex_);
        for (auto it = comments_.rbegin(); it != comments_.rend(); ++it) {  // newest first
            bool mine = !matchId.empty() ? (*it)["match_id"] == matchId : (!videoId.empty() && (*it)["video_id"] == videoId);
            if (!mine) continue;
            json c = *it;
            c["user"] = commentUser(c["uid"].get<std::string>());
            if (text.back() != '[') text += ',';
            text += c.dump(-1, ' ', false, json::error_handler_t::replace);
        }
    }
    text += "],\"status\":\"200\"}";
    res.set_content(withBase(std::move(text)), kJsonType);
}

void SampleServer::addVideoComment(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    if (!user) return reply(res, "209", "请先登录");
    const std::string videoId = param(req, "video_id");
    const std::string matchId = param(req, "match_id");
    std::string text = param(req, "comment");
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    if (text.empty()) return reply(res, "201", "评论内容不能为空");
    if (text.size() > 600) return reply(res, "201", "评论太长啦");
    if ((matchId.empty() || !calendar_.source(matchId)) && (videoId.empty() || !data_.video(videoId))) {
        return reply(res, "201", "视频不存在");
    }
    std::lock_guard lock(mutex_);
    comments_.push_back({{"id", std::to_string(nextCommentId_++)},
                         {"video_id", matchId.empty() ? videoId : "0"},
                         {"match_id", matchId.empty() ? "0" : matchId},
                         {"uid", user->value("uid", "")},
                         {"comment", text},
                         {"created_at", std::to_string(static_cast<long long>(now()))}});
    reply(res, "200", "评论成功");
}

void SampleServer::accepted(const httplib::Request&, httplib::Response& res) { reply(res, "200", "ok"); }

void SampleServer::addWatchLater(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    if (!user) return reply(res, "209", "请先登录");
    const std::string id = param(req, "video_id");
    if (!data_.video(id)) return reply(res, "201", "视频不存在");
    std::lock_guard lock(mutex_);
    auto [it, fresh] = watchLater_.try_emplace(user->value("uid", ""), idsOf(data_.home.value("watch_later", json::array())));
    auto& list = it->second;
    if (std::find(list.begin(), list.end(), id) != list.end()) return reply(res, "201", "该视频已在稍后看列表中");
    list.insert(list.begin(), id);
    reply(res, "200", "添加成功");
}

void SampleServer::watchLater(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    if (!user) return reply(res, "209", "请先登录");
    json ids;
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = watchLater_.try_emplace(user->value("uid", ""), idsOf(data_.home.value("watch_later", json::array())));
        ids = it->second;
    }
    json data = json::array();
    for (const auto& v : listPage(ids, req, false)) data.push_back(seeLaterOut(v));
    reply(res, "200", std::move(data));
}

void SampleServer::delWatchLater(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    if (!user) return reply(res, "209", "请先登录");
    const std::string id = param(req, "video_id");
    std::lock_guard lock(mutex_);
    auto [it, fresh] = watchLater_.try_emplace(user->value("uid", ""), idsOf(data_.home.value("watch_later", json::array())));
    auto& list = it->second;
    auto pos = std::find(list.begin(), list.end(), id);
    if (pos == list.end()) return reply(res, "201", "删除失败");
    list.erase(pos);
    reply(res, "200", "删除成功");
}

void SampleServer::recommendVideo(const httplib::Request& req, httplib::Response& res) {
    reply(res, "200", listPage(data_.home.value("recommended", json::array()), req, false));
}

void SampleServer::fuliVideo(const httplib::Request& req, httplib::Response& res) {
    reply(res, "200", listPage(data_.home.value("bonus", json::array()), req, true));
}

void SampleServer::isSaleing(const httplib::Request&, httplib::Response& res) {
    reply(res, "200", data_.settings.value("isSaleing", "1"));
}

namespace {

void setSessionCookie(httplib::Response& res, const std::string& name, const std::string& token) {
    res.set_header("Set-Cookie", name + "=" + token + "; Path=/; HttpOnly");
}

}  // namespace

void SampleServer::login(const httplib::Request& req, httplib::Response& res) {
    auto result = accounts_.login(param(req, "email"), param(req, "pwd"));
    if (!result.token) return reply(res, "201", result.message);
    setSessionCookie(res, data_.settings.value("session_cookie", "md_session"), *result.token);
    reply(res, "200", "登录成功");
}

void SampleServer::registerAccount(const httplib::Request& req, httplib::Response& res) {
    auto result = accounts_.registerAccount(param(req, "email"), param(req, "pwd"), param(req, "nickname"));
    if (!result.token) return reply(res, "201", result.message);
    setSessionCookie(res, data_.settings.value("session_cookie", "md_session"), *result.token);
    reply(res, "200", "注册成功");
}

void SampleServer::loginForOther(const httplib::Request& req, httplib::Response& res) {
    auto result = accounts_.loginForOther(param(req, "from"), param(req, "id"), param(req, "nickname"), param(req, "avatar"));
    if (!result.token) return reply(res, "201", result.message);
    setSessionCookie(res, data_.settings.value("session_cookie", "md_session"), *result.token);
    reply(res, "200", result.user);
}

void SampleServer::userInfo(const httplib::Request& req, httplib::Response& res) {
    if (auto user = signedInUser(req)) return reply(res, "200", *user);
    reply(res, "209", "未登录");
}

void SampleServer::loginOut(const httplib::Request& req, httplib::Response& res) {
    accounts_.logout(sessionToken(req));
    res.set_header("Set-Cookie", data_.settings.value("session_cookie", "md_session") + "=; Path=/; Max-Age=0; HttpOnly");
    reply(res, "200", "ok");
}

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
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"utf-8\">\n  <title>" + title +
                       "</title>\n</head>\n<body>\n  <h1>" + title + "</h1>\n  <div class=\"player\">\n    " + player +
                       "\n  </div>\n  <p class=\"tags\">" + htmlEscape(v->value("tags", "")) + "</p>\n</body>\n</html>\n";
    res.set_content(withBase(html), "text/html; charset=utf-8");
}

void SampleServer::mp4File(const httplib::Request& req, httplib::Response& res) {
    const std::string* bytes = media_.mp4(req.matches[1].str());
    if (!bytes) {
        res.status = 404;
        return;
    }
    // The total size also on partial replies: the app's downloader reads it.
    res.set_header("X-Filesize", std::to_string(bytes->size()));
    res.set_header("Accept-Ranges", "bytes");
    res.set_content(*bytes, "video/mp4");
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
    res.set_header("X-Filesize", std::to_string(stream->segments[index].size()));
    res.set_header("Accept-Ranges", "bytes");
    res.set_content(stream->segments[index], "video/mp2t");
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
    res.set_content(std::string(reinterpret_cast<const char*>(kPng), sizeof kPng), "image/png");
}

}  // namespace sampleserver
