// Playing the WeChat or Weibo application that the sign-in screen sent the
// person to: it answers, and the phone opens the app with its address.
#include "app/CommandDriver.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/services/WeiboClient.hpp"

namespace {

CommandDriver::InboundAddressHandler& inboundHandler() {
    static CommandDriver::InboundAddressHandler handler;
    return handler;
}

}  // namespace

void CommandDriver::setInboundAddressHandler(InboundAddressHandler handler) { inboundHandler() = std::move(handler); }

bool CommandDriver::answerOutsideAuthorization(bool granted, std::string& error) {
    auto& handler = inboundHandler();
    auto& wechat = platform::WeChatClient::shared();
    auto& weibo = platform::WeiboClient::shared();
    // An authorisation is open while it has more requests than answers the
    // app was opened with.
    std::string address, source;
    if (wechat.authRequests().size() > wechat.handledURLs().size()) {
        platform::WeChatResponse answer;
        answer.kind = platform::WeChatResponse::Kind::Auth;
        answer.errCode = granted ? 0 : -4;  // -4: the person refused
        if (granted) answer.code = "driver-wechat-code";
        answer.state = wechat.authRequests().back().state;
        address = wechat.answer(answer);
        source = "com.tencent.xin";
    } else if (weibo.authorizeRequests().size() > weibo.handledURLs().size()) {
        platform::WeiboResponse answer;
        answer.kind = platform::WeiboResponse::Kind::Authorize;
        answer.statusCode = granted ? 0 : -1;  // -1: the person cancelled
        answer.requestUserInfo = weibo.authorizeRequests().back().userInfo;
        if (granted) {
            answer.userID = "driver-weibo-user";
            answer.accessToken = "driver-weibo-token";
            answer.expirationDate = platform::Date{platform::RunLoop::main().now() + 30 * 86400.0};
        }
        address = weibo.answer(answer);
        source = "com.sina.weibo";
    } else {
        error = "no authorisation is waiting for an answer";
        return false;
    }
    if (!handler || !handler(address, source)) {
        error = "the app did not take the answer " + address;
        return false;
    }
    return true;
}
