// The list replies: home, matches, related videos, highlights, watch later, recommended and bonus pages.
#include "platform/foundation/Strings.hpp"
#include "tools/sample-server/RouteHelpers.hpp"
#include "tools/sample-server/SampleServer.hpp"

namespace sampleserver {

// The type parameter picks the list. banner and cat come whole, with row and section from the
// matching *_position object (0 when absent). hot pages ranking by page number, latest pages by
// the video_id cursor, and any other type gets an empty list.
void SampleServer::indexVideo(const httplib::Request& req, httplib::Response& res) {
    const std::string type = param(req, "type");
    json body{{"status", "200"}};
    if (type == "banner" || type == "cat") {
        json data = json::array();
        if (type == "banner") {
            data = videoList(idsOf(data_.home.value("banner", json::array())));
        } else {
            for (const auto& cat : data_.home.value("categories", json::array())) {
                // Ids a category names that are not in videos.json are dropped by videoList.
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
    // The video field is left out when the activity names no known video.
    if (const json* v = data_.video(a.value("video", ""))) data["video"] = videoOut(*v);
    reply(res, "200", std::move(data));
}

void SampleServer::matchOne(const httplib::Request& req, httplib::Response& res) {
    if (auto m = calendar_.match(param(req, "match_id"), now())) {
        reply(res, "200", *m);
    } else {
        // The not-found code travels in the body's status; the HTTP status is left as it is.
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
    const std::vector<std::string> wanted = splitTags(platform::strings::percentDecode(param(req, "tags")));
    const std::string self = param(req, "video_id");
    // page_size is clamped to 1..100, so 0 gives one related video and 500 gives 100.
    const std::size_t size = static_cast<std::size_t>(std::clamp(data_.settings.value("page_size", 10), 1, 100));
    std::vector<std::string> ids;
    for (const auto& v : data_.videos) {
        const std::string id = v.value("id", "");
        // The requested video is never its own relation, and candidates keep the order of
        // videos.json.
        if (id == self || ids.size() >= size) continue;
        const std::vector<std::string> tags = splitTags(v.value("tags", ""));
        bool shared = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) {
            return std::find(wanted.begin(), wanted.end(), t) != wanted.end();
        });
        // One shared tag is enough; an empty tags parameter matches nothing.
        if (shared) ids.push_back(id);
    }
    if (ids.empty()) {
        // With no tag in common, the first entries of the latest list stand in, still without the
        // video itself.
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
    // type 2 asks for the live signals; any other type gets the match's recorded videos. An
    // unknown match gets an empty list with status 200.
    if (src && param(req, "type") == "2") {
        // Live signals: each opens the web page of the stream it names.
        for (const auto& l : src->value("live", json::array())) {
            const json* v = data_.video(l.value("video", ""));
            // A signal naming a video not in the data is skipped.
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

void SampleServer::addWatchLater(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    // 209 asks the app to sign in; 201 marks a refused change.
    if (!user) return reply(res, "209", "请先登录");
    const std::string id = param(req, "video_id");
    if (!data_.video(id)) return reply(res, "201", "视频不存在");
    {
        std::lock_guard lock(mutex_);
        // A user's first use of the list copies home.json's watch_later into it, so every account
        // starts from the same sample list and keeps its own changes after that.
        auto [it, fresh] = watchLater_.try_emplace(user->value("uid", ""), idsOf(data_.home.value("watch_later", json::array())));
        auto& list = it->second;
        if (std::find(list.begin(), list.end(), id) != list.end()) return reply(res, "201", "该视频已在稍后看列表中");
        // New ids go to the front, so the latest addition is listed first.
        list.insert(list.begin(), id);
    }
    // Saved after the lock is released, because stateNow takes mutex_ itself. The reply is sent
    // only once the save has run.
    saveState();
    reply(res, "200", "添加成功");
}

void SampleServer::watchLater(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    if (!user) return reply(res, "209", "请先登录");
    json ids;
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = watchLater_.try_emplace(user->value("uid", ""), idsOf(data_.home.value("watch_later", json::array())));
        // The ids are copied under the lock and paged outside it, so building the page does not
        // hold mutex_.
        ids = it->second;
    }
    json data = json::array();
    // Paged by page number; seeLaterOut turns each row's ids and counts into numbers.
    for (const auto& v : listPage(ids, req, false)) data.push_back(seeLaterOut(v));
    reply(res, "200", std::move(data));
}

void SampleServer::delWatchLater(const httplib::Request& req, httplib::Response& res) {
    auto user = signedInUser(req);
    if (!user) return reply(res, "209", "请先登录");
    const std::string id = param(req, "video_id");
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = watchLater_.try_emplace(user->value("uid", ""), idsOf(data_.home.value("watch_later", json::array())));
        auto& list = it->second;
        auto pos = std::find(list.begin(), list.end(), id);
        // An id not in the list is a refused delete, and nothing is saved.
        if (pos == list.end()) return reply(res, "201", "删除失败");
        list.erase(pos);
    }
    saveState();
    reply(res, "200", "删除成功");
}

void SampleServer::recommendVideo(const httplib::Request& req, httplib::Response& res) {
    // Paged by page number, while the bonus list below pages by the video_id cursor.
    reply(res, "200", listPage(data_.home.value("recommended", json::array()), req, false));
}

void SampleServer::fuliVideo(const httplib::Request& req, httplib::Response& res) {
    reply(res, "200", listPage(data_.home.value("bonus", json::array()), req, true));
}

void SampleServer::isSaleing(const httplib::Request&, httplib::Response& res) {
    // The setting is sent as text, "1" when settings.json lacks it.
    reply(res, "200", data_.settings.value("isSaleing", "1"));
}

// Answers ok and keeps nothing of the request.
void SampleServer::accepted(const httplib::Request&, httplib::Response& res) { reply(res, "200", "ok"); }

}  // namespace sampleserver
