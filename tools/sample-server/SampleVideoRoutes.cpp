// The video replies: view reports and comments.
#include "tools/sample-server/RouteHelpers.hpp"
#include "tools/sample-server/SampleServer.hpp"

namespace sampleserver {

namespace {

// "HH:MM:SS", local time: a comment's time as the server's database writes it.
std::string clockText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

}  // namespace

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
    {
        std::lock_guard lock(mutex_);
        comments_.push_back({{"id", std::to_string(nextCommentId_++)},
                             {"video_id", matchId.empty() ? videoId : "0"},
                             {"match_id", matchId.empty() ? "0" : matchId},
                             {"uid", user->value("uid", "")},
                             {"comment", text},
                             {"created_at", MatchCalendar::dateText(now()) + " " + clockText(now())}});
    }
    saveState();
    reply(res, "200", "评论成功");
}

}  // namespace sampleserver
