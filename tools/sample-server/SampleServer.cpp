#include "tools/sample-server/SampleServer.hpp"
#include "tools/sample-server/OpenPlatformRoutes.hpp"
#include "tools/sample-server/RouteHelpers.hpp"

#include "platform/net/ConnectionServer.hpp"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace sampleserver {

namespace {

using nlohmann::json;

const std::string kLocalHost = "127.0.0.1";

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
        std::unique_ptr<SampleServer> server(new SampleServer(std::move(*data), std::move(*calendar), std::move(*media),
                                                              std::move(*accounts), std::move(options)));
        if (!server->restoreState(error)) return nullptr;
        return server;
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
      http_(std::make_unique<platform::ConnectionServer>()),
      comments_(data_.comments) {
    data_.comments = json();  // the comment book keeps them now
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

bool SampleServer::restoreState(std::string& error) {
    const std::time_t start = now();
    json saved = json::object();
    if (!options_.stateFile.empty()) {
        state_ = std::make_unique<StateFile>(options_.stateFile);
        if (!state_->take(error)) return false;
        auto read = state_->read(error);
        if (!read) return false;
        saved = std::move(*read);
    }
    // Today's relative kick-offs count from the day's first start, so a
    // reminder set before a restart still meets its match; a new day
    // starts afresh.
    anchor_ = start;
    const json day = saved.value("day", json::object());
    if (day.is_object() && day.value("date", json()) == MatchCalendar::dateText(start) &&
        day.value("anchor", json()).is_number_integer() && day["anchor"].get<long long>() <= start) {
        anchor_ = static_cast<std::time_t>(day["anchor"].get<long long>());
    }
    calendar_.setAnchor(anchor_);
    accounts_.restore(saved.value("accounts", json::object()));

    comments_.restore(saved.value("comments", json::array()));
    const json lists = saved.value("watch_later", json::object());
    for (const auto& [uid, ids] : lists.items()) {
        if (!lists.is_object() || !ids.is_array()) continue;
        std::vector<std::string>& list = watchLater_[uid];
        for (const auto& id : ids) {
            if (id.is_string() && data_.video(id) && std::find(list.begin(), list.end(), id) == list.end())
                list.push_back(id);
        }
    }
    if (!state_) return true;
    // Written at once: a folder the server cannot write to is said now, not
    // found out when the first change is lost.
    std::string written;
    if (!state_->write(stateNow(), written)) {
        error = options_.stateFile + ": cannot keep the state there (" + written + ")";
        return false;
    }
    return true;
}

json SampleServer::stateNow() {
    json state = json::object();
    state["day"] = {{"date", MatchCalendar::dateText(anchor_)}, {"anchor", static_cast<long long>(anchor_)}};
    state["accounts"] = accounts_.saved();
    state["comments"] = comments_.saved();
    std::lock_guard lock(mutex_);
    state["watch_later"] = watchLater_;
    return state;
}

void SampleServer::saveState() {
    if (!state_) return;
    // Each change is on disk before its reply, and changes that arrive
    // while a save runs share the next one: a save writes the whole file,
    // so one a change would make sign-ups as slow as the file is large.
    std::unique_lock lock(saveMutex_);
    const std::uint64_t mine = ++changes_;  // this change is made already
    while (savedChanges_ < mine) {
        if (saving_) {
            saveDone_.wait(lock);
            continue;
        }
        saving_ = true;
        const std::uint64_t covered = changes_;
        lock.unlock();
        std::string error;
        if (!state_->write(stateNow(), error) && options_.log) options_.log("state not saved: " + error);
        lock.lock();
        saving_ = false;
        savedChanges_ = covered;
        saveDone_.notify_all();
    }
}

void SampleServer::configureConnections() {
    // Clients keep their connection for as long as they like; an idle one
    // is let go after a while, and stop() ends idle ones at once.
    http_->set_keep_alive_max_count(1000);  // then a new connection queues behind the others, as with nginx
    http_->set_keep_alive_timeout(kKeepAliveSeconds);
    http_->setMaxBodySize(kMaxBody);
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
    errno = 0;
    port_ = http_->bindAndListen(kLocalHost, port);
    // bindAndListen returns right after a failed bind, so errno is still its.
    const int failure = errno;
    bindError_.clear();
    if (port_ < 0) {
        const std::string address = kLocalHost + ":" + std::to_string(port);
        bindError_ = failure == EADDRINUSE ? address + " is in use (another server is listening there); choose "
                                                       "another --port, or 0 for any free port"
                                           : "cannot listen on " + address + (failure ? std::string(": ") + std::strerror(failure) : "");
    }
    return port_;
}

std::string SampleServer::baseUrl() const { return "http://" + kLocalHost + ":" + std::to_string(port_) + "/"; }

bool SampleServer::run() { return port_ > 0 && http_->listen_after_bind(); }

void SampleServer::stop() {
    if (http_) http_->stop();
}

std::time_t SampleServer::now() const { return options_.clock ? options_.clock() : std::time(nullptr); }

std::string SampleServer::withBase(std::string text) const {
    if (text.find("{{base}}") == std::string::npos) return text;
    // Copied once into a new text: replacing in place would shift the rest
    // of the reply at every address.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendWithBase(out, text, baseUrl());
    return out;
}

void SampleServer::setJsonBody(httplib::Response& res, std::string text) {
    res.body = std::move(text);
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", kJsonType);
}

void SampleServer::sendJson(httplib::Response& res, const json& body) const {
    // Text from clients may hold broken UTF-8; replace it rather than fail.
    setJsonBody(res, withBase(body.dump(-1, ' ', false, json::error_handler_t::replace)));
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

}  // namespace sampleserver
