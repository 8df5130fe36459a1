/*
 * Plays both sides of an authorisation round trip. Requests are only recorded. answer() parks a
 * response under a fresh number and returns the address that carries it. handleOpenURL() takes
 * that response out once and hands it to the delegate.
 */
#include "platform/services/WeChatClient.hpp"

#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"

namespace platform {

WeChatClient& WeChatClient::shared() { return sharedInstance<WeChatClient>(); }

// Always accepted: the request is recorded for tests and nothing is sent.
bool WeChatClient::sendAuthRequest(const std::string& scope, const std::string& state) {
    authRequests_.push_back(AuthRequest{scope, state});
    return true;
}

std::string WeChatClient::answer(WeChatResponse response) {
    auto id = nextId_++;
    pending_[id] = std::move(response);
    return appId_ + "://response?id=" + std::to_string(id);
}

bool WeChatClient::handleOpenURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& delegate) {
    const std::string prefix = appId_ + "://";
    // Before registerApp() no address is handled; after it, only addresses beginning with "<app
    // id>://" are, and each of those is recorded even when its response turns out unknown.
    if (appId_.empty() || url.compare(0, prefix.size(), prefix) != 0) return false;
    handled_.push_back(url);
    auto q = url.find("?id=");
    // Without "?id=" the number is 0, which answer() never hands out, so the lookup below fails.
    auto id = q == std::string::npos ? 0 : static_cast<std::uint64_t>(strings::integerValue(url.substr(q + 4)));
    auto it = pending_.find(id);
    if (it == pending_.end()) return false;
    WeChatResponse response = std::move(it->second);
    // Erased before delivery, so the same address handed back twice delivers once and then answers
    // false.
    pending_.erase(it);
    if (delegate) delegate->onResp(response);
    return true;
}

}  // namespace platform
