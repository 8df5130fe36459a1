#pragma once

namespace httplib {
class Server;
}

namespace sampleserver {

// Stand-ins of the open platforms the app's outside sign-in talks to over
// HTTP, with fixed sample users:
// - WeChat: GET /sns/oauth2/access_token (appid, secret, code,
//   grant_type=authorization_code) and GET /sns/userinfo (access_token,
//   openid), answered as text/plain JSON as WeChat does, errors as
//   {"errcode", "errmsg"};
// - Weibo: GET /2/users/show.json (access_token, uid), errors as HTTP 400
//   with {"error", "error_code"}.
// The sample codes and tokens are listed in tools/sample-data/README.md.
void installOpenPlatformRoutes(httplib::Server& server);

}  // namespace sampleserver
