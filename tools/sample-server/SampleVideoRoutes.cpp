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
    // Written comment by comment into the reply's text: a list of thousands
    // is never held as values. The text is what sendJson writes for
    // {"data": [...], "status": "200"}.
    std::string text = "{\"data\":[";
    comments_.appendList(text, param(req, "video_id"), param(req, "match_id"), baseUrl(), [this](const std::string& uid) {
        return commentUser(uid).dump(-1, ' ', false, json::error_handler_t::replace);
    });
    text += "],\"status\":\"200\"}";
    setJsonBody(res, std::move(text));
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
    comments_.add(matchId.empty() ? videoId : "0", matchId.empty() ? "0" : matchId, user->value("uid", ""), text,
                  MatchCalendar::dateText(now()) + " " + clockText(now()));
    saveState();
    reply(res, "200", "评论成功");
}

}  // namespace sampleserver
