// Playing the WeChat, Weibo or QQ application that the sign-in screen sent
// the person to: it answers, and the phone opens the app with its address.
#include <functional>

#include "app/CommandDriver.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/QQSignInClient.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/services/WeiboClient.hpp"

namespace {

CommandDriver::InboundAddressHandler& inboundHandler() {
    static CommandDriver::InboundAddressHandler handler;
    return handler;
}

// Who the QQ stand-in says signed in, when the person grants it.
constexpr const char* kQQNickname = "QQ球迷";
constexpr const char* kQQAvatar = "img/avatar-default.png";
// What WeChat and Weibo hand over when the person grants: the first sample
// user of each open platform the sample server stands in for, so a sign-in
// against it goes through to the end.
constexpr const char* kWeChatCode = "sample-wechat-code";
constexpr const char* kWeiboUserId = "5000000001";

}  // namespace

void CommandDriver::setInboundAddressHandler(InboundAddressHandler handler) { inboundHandler() = std::move(handler); }

bool CommandDriver::answerOutsideAuthorization(bool granted, std::string& error) {
    auto& handler = inboundHandler();
    auto& wechat = platform::WeChatClient::shared();
    auto& weibo = platform::WeiboClient::shared();
    auto qq = platform::QQSignInClient::latest();
    const double now = platform::RunLoop::main().now();
    // An authorisation is open while it has more requests than answers the
    // app was opened with (QQ's client knows it is waiting itself).
    std::string address, source;
    std::function<void()> afterOpening;
    if (wechat.authRequests().size() > wechat.handledURLs().size()) {
        platform::WeChatResponse answer;
        answer.kind = platform::WeChatResponse::Kind::Auth;
        answer.errCode = granted ? 0 : -4;  // -4: the person refused
        if (granted) answer.code = kWeChatCode;
        answer.state = wechat.authRequests().back().state;
        address = wechat.answer(answer);
        source = "com.tencent.xin";
    } else if (weibo.authorizeRequests().size() > weibo.handledURLs().size()) {
        platform::WeiboResponse answer;
        answer.kind = platform::WeiboResponse::Kind::Authorize;
        answer.statusCode = granted ? 0 : -1;  // -1: the person cancelled
        answer.requestUserInfo = weibo.authorizeRequests().back().userInfo;
        if (granted) {
            answer.userID = kWeiboUserId;
            answer.accessToken = "driver-weibo-token";
            answer.expirationDate = platform::Date{now + 30 * 86400.0};
        }
        address = weibo.answer(answer);
        source = "com.sina.weibo";
    } else if (qq && qq->isAuthorizing()) {
        // QQ opens the app at the client's own address, then the client
        // tells the screen how it went and answers its user-info request.
        address = "tencent" + qq->appId() + "://qzapp/mqzone/0?generalpastboard=1";
        source = "com.tencent.mqq";
        afterOpening = [qq, granted, now] {
            if (!granted) return qq->failLogin(true);
            const int asked = qq->userInfoRequests();
            qq->finishLogin("driver-qq-token", "driver-qq-openid", platform::Date{now + 90 * 86400.0});
            if (qq->userInfoRequests() > asked)
                qq->answerUserInfo({{"ret", 0},
                                    {"nickname", kQQNickname},
                                    {"figureurl_qq_2", platform::Environment::current().apiBaseUrl + kQQAvatar}});
        };
    } else {
        error = "no authorisation is waiting for an answer";
        return false;
    }
    if (!handler || !handler(address, source)) {
        error = "the app did not take the answer " + address;
        return false;
    }
    if (afterOpening) afterOpening();
    return true;
}
