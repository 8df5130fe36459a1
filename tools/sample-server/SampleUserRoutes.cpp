// The account replies: sign-in by e-mail or outside platform, registration, user info, sign-out.
#include "tools/sample-server/RouteHelpers.hpp"
#include "tools/sample-server/SampleServer.hpp"

namespace sampleserver {

namespace {

// HttpOnly keeps page scripts from reading the token; without Max-Age the browser drops the cookie
// when it closes.
void setSessionCookie(httplib::Response& res, const std::string& name, const std::string& token) {
    res.set_header("Set-Cookie", name + "=" + token + "; Path=/; HttpOnly");
}

}  // namespace

// With no token the account book's message goes back under "201"; saveState runs before the cookie
// is set, so the new session reaches the state file ahead of the reply.
void SampleServer::login(const httplib::Request& req, httplib::Response& res) {
    auto result = accounts_.login(param(req, "email"), param(req, "pwd"));
    if (!result.token) return reply(res, "201", result.message);
    saveState();
    setSessionCookie(res, data_.settings.value("session_cookie", "md_session"), *result.token);
    reply(res, "200", "登录成功");
}

void SampleServer::registerAccount(const httplib::Request& req, httplib::Response& res) {
    auto result = accounts_.registerAccount(param(req, "email"), param(req, "pwd"), param(req, "nickname"));
    if (!result.token) return reply(res, "201", result.message);
    saveState();
    setSessionCookie(res, data_.settings.value("session_cookie", "md_session"), *result.token);
    reply(res, "200", "注册成功");
}

// Unlike the e-mail sign-in, success replies with the user object rather than a message.
void SampleServer::loginForOther(const httplib::Request& req, httplib::Response& res) {
    auto result = accounts_.loginForOther(param(req, "from"), param(req, "id"), param(req, "nickname"), param(req, "avatar"));
    if (!result.token) return reply(res, "201", result.message);
    saveState();
    setSessionCookie(res, data_.settings.value("session_cookie", "md_session"), *result.token);
    reply(res, "200", result.user);
}

// "209" marks "not signed in", apart from the "201" of a refused form.
void SampleServer::userInfo(const httplib::Request& req, httplib::Response& res) {
    if (auto user = signedInUser(req)) return reply(res, "200", *user);
    reply(res, "209", "未登录");
}

// Runs even with no session cookie: the cookie is cleared and "200" returned either way.
void SampleServer::loginOut(const httplib::Request& req, httplib::Response& res) {
    accounts_.logout(sessionToken(req));
    saveState();
    // The name must match the one set at sign-in, so it comes from the same setting with the same
    // "md_session" default.
    res.set_header("Set-Cookie", data_.settings.value("session_cookie", "md_session") + "=; Path=/; Max-Age=0; HttpOnly");
    reply(res, "200", "ok");
}

}  // namespace sampleserver
