/*
 * Answers the WeChat code-for-token exchange, the WeChat user info call and the Weibo user lookup
 * from two fixed users each. A client first exchanges a code for a token and openid, then asks for
 * user info with both. The Weibo route needs any non-empty token and a known uid. Avatar links
 * point back at this server's /img/ route.
 */
#include "tools/sample-server/OpenPlatformRoutes.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace sampleserver {

namespace {

using nlohmann::json;

// accessToken matches a user by code; userInfo matches the token and openid together.
struct WeChatUser {
    const char* code;   // the authorisation code the WeChat app hands over
    const char* token;  // the access token the exchange gives for it
    const char* openid;
    const char* nickname;
    const char* avatar;  // image name under /img/
};

struct WeiboUser {
    const char* uid;
    const char* screenName;
    const char* avatar;
};

constexpr WeChatUser kWeChatUsers[] = {
    {"sample-wechat-code", "sample-wechat-token", "oWx_sample_0001", "微信球迷", "avatar-wx0001"},
    {"sample-wechat-code-2", "sample-wechat-token-2", "oWx_sample_0002", "看球的小李", "avatar-wx0002"},
};

constexpr WeiboUser kWeiboUsers[] = {
    {"5000000001", "微博看球", "avatar-wb0001"},
    {"5000000002", "篮下有人", "avatar-wb0002"},
};

// Built from the request's Host header, so the link reaches this server under whatever name the
// client used.
std::string imageUrl(const httplib::Request& req, const std::string& name) {
    return "http://" + req.get_header_value("Host") + "/img/" + name + ".png";
}

void weChatReply(httplib::Response& res, const json& body) {
    // Non-ASCII nicknames go out as UTF-8, and invalid UTF-8 is replaced rather than raising an
    // exception; replies are sent as text/plain.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "text/plain");
}

void weChatError(httplib::Response& res, int code, const char* message) {
    weChatReply(res, json{{"errcode", code}, {"errmsg", message}});
}

void accessToken(const httplib::Request& req, httplib::Response& res) {
    // Checks run in order: appid and secret present (41002), then grant_type (40002), then the
    // code (40029).
    if (req.get_param_value("appid").empty() || req.get_param_value("secret").empty()) {
        return weChatError(res, 41002, "appid or secret missing");
    }
    if (req.get_param_value("grant_type") != "authorization_code") {
        return weChatError(res, 40002, "invalid grant_type");
    }
    const std::string code = req.get_param_value("code");
    for (const auto& user : kWeChatUsers) {
        if (code == user.code) {
            // The refresh token is the access token with "-refresh" appended.
            return weChatReply(res, json{{"access_token", user.token},
                                         {"expires_in", 7200},
                                         {"refresh_token", std::string(user.token) + "-refresh"},
                                         {"openid", user.openid},
                                         {"scope", "snsapi_userinfo"}});
        }
    }
    weChatError(res, 40029, "invalid code");
}

void userInfo(const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.get_param_value("access_token");
    const std::string openid = req.get_param_value("openid");
    for (const auto& user : kWeChatUsers) {
        // The token and openid must belong to the same user; one user's token with another user's
        // openid fails with 40001.
        if (token == user.token && openid == user.openid) {
            return weChatReply(res, json{{"openid", user.openid},
                                         {"nickname", user.nickname},
                                         {"sex", 1},
                                         {"headimgurl", imageUrl(req, user.avatar)}});
        }
    }
    weChatError(res, 40001, "invalid credential, access_token is invalid or not latest");
}

void weiboUser(const httplib::Request& req, httplib::Response& res) {
    auto error = [&](int status, int code, const char* message) {
        res.status = status;
        res.set_content(json{{"error", message}, {"error_code", code}, {"request", "/2/users/show.json"}}.dump(),
                        "application/json; charset=utf-8");
    };
    // Any non-empty access token is accepted; only the uid selects the user.
    if (req.get_param_value("access_token").empty()) return error(403, 21301, "auth faild!");
    const std::string uid = req.get_param_value("uid");
    for (const auto& user : kWeiboUsers) {
        if (uid == user.uid) {
            // id carries the uid as a number and idstr carries it as text.
            json body{{"id", std::stoll(user.uid)},
                      {"idstr", user.uid},
                      {"screen_name", user.screenName},
                      {"profile_image_url", imageUrl(req, user.avatar)}};
            return res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                                   "application/json; charset=utf-8");
        }
    }
    error(400, 20003, "User does not exists!");
}

}  // namespace

void installOpenPlatformRoutes(httplib::Server& server) {
    server.Get("/sns/oauth2/access_token", accessToken);
    server.Get("/sns/userinfo", userInfo);
    server.Get("/2/users/show.json", weiboUser);
}

}  // namespace sampleserver
