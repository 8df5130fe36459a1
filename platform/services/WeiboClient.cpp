/*
 * Mirrors the app-switch handshake with the Weibo application and also sends real HTTP calls.
 * Authorise requests are only recorded. answer() stores a response under a new number and returns
 * the "wb<app key>://" address carrying it, which handleOpenURL() redeems once.
 * requestWithAccessToken() records each request without its token, creates one HTTP client on
 * first use for all calls, and turns every reply into delegate callbacks.
 */
#include "platform/services/WeiboClient.hpp"

#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"

namespace platform {

namespace {

// The number after "id=" in the address's query; 0 when there is none.
std::uint64_t responseId(const std::string& url) {
    // Searches the whole address, so any "?id=" counts; 0 never matches, since answer() numbers
    // from 1.
    auto q = url.find("?id=");
    if (q == std::string::npos) return 0;
    return static_cast<std::uint64_t>(strings::integerValue(url.substr(q + 4)));
}

}  // namespace

WeiboClient& WeiboClient::shared() { return sharedInstance<WeiboClient>(); }

void WeiboHttpRequest::cancel() {
    // A request whose operation was never set has nothing to cancel.
    if (operation_) operation_->cancel();
}

bool WeiboClient::sendAuthorizeRequest(const std::string& redirectURI, const std::string& scope,
                                       Dictionary userInfo) {
    // Always accepted: recorded for tests, nothing is sent.
    authorizeRequests_.push_back(AuthorizeRequest{redirectURI, scope, std::move(userInfo)});
    return true;
}

std::string WeiboClient::answer(WeiboResponse response) {
    auto id = nextId_++;
    pending_[id] = std::move(response);
    return "wb" + appKey_ + "://response?id=" + std::to_string(id);
}

bool WeiboClient::handleOpenURL(const std::string& url, const std::shared_ptr<WeiboClientDelegate>& delegate) {
    const std::string prefix = "wb" + appKey_ + "://";
    // No address is handled before registerApp(); a matching scheme is recorded in handled_ even
    // when its response is unknown.
    if (appKey_.empty() || url.compare(0, prefix.size(), prefix) != 0) return false;
    handled_.push_back(url);
    auto it = pending_.find(responseId(url));
    if (it == pending_.end()) return false;
    WeiboResponse response = std::move(it->second);
    // Taken out before delivery, so a second hand-back of the same address returns false; with no
    // delegate the response is still used up.
    pending_.erase(it);
    if (delegate) delegate->didReceiveWeiboResponse(response);
    return true;
}

std::shared_ptr<WeiboHttpRequest> WeiboClient::requestWithAccessToken(
    const std::string& accessToken, const std::string& url, const std::string& httpMethod, const Dictionary& params,
    std::weak_ptr<WeiboHttpRequestDelegate> delegate, const std::string& tag) {
    // One client, made on first use, serves every later request.
    if (!http_) http_ = std::make_unique<HttpClient>("", 30);
    auto request = std::make_shared<WeiboHttpRequest>();
    request->url = url;
    request->httpMethod = httpMethod;
    request->params = params;
    request->tag = tag;
    // Kept with the caller's params; the token goes only into the copy sent below, so requests()
    // never shows it.
    requests_.push_back(request);

    Dictionary sent = params;
    sent["access_token"] = accessToken;
    std::weak_ptr<WeiboHttpRequest> weakRequest = request;
    // Captures are weak: a request or delegate released before the reply arrives gets no
    // callbacks. A reply calls three delegate methods in order: the status, the raw body, then the
    // body as text.
    auto finished = [weakRequest, delegate](const RequestOperation& op) {
        auto r = weakRequest.lock();
        auto d = delegate.lock();
        if (!r || !d) return;
        d->didReceiveResponse(*r, op.response().status);
        d->didFinishLoadingWithDataResult(*r, op.response().body);
        d->didFinishLoadingWithResult(*r, op.response().body);
    };
    auto success = [finished](const RequestOperation& op, const nlohmann::json&) { finished(op); };
    auto failure = [finished, weakRequest, delegate](const RequestOperation& op, const Error& error) {
        // Any reply at all is the request's result: the reader decides.
        if (op.response().status != 0) return finished(op);
        // Status 0 means no reply came at all, the only case reported as a failure.
        auto r = weakRequest.lock();
        auto d = delegate.lock();
        if (r && d) d->didFailWithError(*r, error);
    };
    // Any method other than "POST" goes out as a GET.
    request->operation_ = httpMethod == "POST" ? http_->POST(url, sent, success, failure)
                                               : http_->GET(url, sent, success, failure);
    return request;
}

}  // namespace platform
