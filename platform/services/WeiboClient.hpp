#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform {

// What the Weibo application hands back to the app.
struct WeiboResponse {
    enum class Kind { Authorize, Share, Other };
    Kind kind = Kind::Authorize;
    long statusCode = 0;           // 0 success; -1 cancelled, other codes failures
    Dictionary requestUserInfo;    // the user info of the request that started it
    std::string userID;            // authorisations only
    std::string accessToken;       // authorisations only; never logged
    Date expirationDate;           // authorisations only
};

class WeiboClientDelegate {
public:
    virtual ~WeiboClientDelegate() = default;
    virtual void didReceiveWeiboRequest() {}
    virtual void didReceiveWeiboResponse(const WeiboResponse& response) = 0;
};

class WeiboHttpRequest;

class WeiboHttpRequestDelegate {
public:
    virtual ~WeiboHttpRequestDelegate() = default;
    virtual void didReceiveResponse(WeiboHttpRequest&, long /*status*/) {}
    virtual void didFinishLoadingWithDataResult(WeiboHttpRequest&, const std::string& /*data*/) {}
    // The reply body as text, whatever the HTTP status (Weibo reports its
    // refusals as JSON with "error" and "error_code").
    virtual void didFinishLoadingWithResult(WeiboHttpRequest&, const std::string& text) = 0;
    // No reply at all (refused connection, time-out, bad address).
    virtual void didFailWithError(WeiboHttpRequest&, const Error& error) = 0;
};

// One request of the Weibo client to the open platform's API. Its
// callbacks come on the main loop; a delegate gone by then hears nothing.
class WeiboHttpRequest {
public:
    std::string url;
    std::string httpMethod;
    Dictionary params;  // without the access token
    std::string tag;
    void cancel();

private:
    friend class WeiboClient;
    std::shared_ptr<RequestOperation> operation_;
};

// The Weibo client stand-in. Authorisation requests are recorded; a test
// plays the Weibo application with answer(), which gives the address the
// application opens the app with ("wb<app key>://response?id=N"), and the
// app hands that address back to handleOpenURL(). HTTP requests are real,
// against the address the app gives (a setting of the app). Main thread only.
class WeiboClient {
public:
    struct AuthorizeRequest {
        std::string redirectURI;
        std::string scope;
        Dictionary userInfo;
    };

    static WeiboClient& shared();

    void registerApp(const std::string& appKey) { appKey_ = appKey; }
    const std::string& appKey() const { return appKey_; }
    bool isWeiboAppInstalled() const { return installed_; }
    void setWeiboAppInstalled(bool installed) { installed_ = installed; }

    bool sendAuthorizeRequest(const std::string& redirectURI, const std::string& scope, Dictionary userInfo);
    const std::vector<AuthorizeRequest>& authorizeRequests() const { return authorizeRequests_; }

    // Handles a "wb<app key>://" address: delivers the response it carries
    // to the delegate. False for any other address or an unknown response.
    bool handleOpenURL(const std::string& url, const std::shared_ptr<WeiboClientDelegate>& delegate);
    const std::vector<std::string>& handledURLs() const { return handled_; }

    // A GET or POST with the access token added as "access_token".
    std::shared_ptr<WeiboHttpRequest> requestWithAccessToken(const std::string& accessToken, const std::string& url,
                                                             const std::string& httpMethod, const Dictionary& params,
                                                             std::weak_ptr<WeiboHttpRequestDelegate> delegate,
                                                             const std::string& tag);
    // The requests made, newest last (without their tokens).
    const std::vector<std::shared_ptr<WeiboHttpRequest>>& requests() const { return requests_; }

    // Test driver: the Weibo application answers; returns the address it
    // opens the app with.
    std::string answer(WeiboResponse response);

private:
    std::string appKey_;
    bool installed_ = true;
    std::vector<AuthorizeRequest> authorizeRequests_;
    std::map<std::uint64_t, WeiboResponse> pending_;
    std::uint64_t nextId_ = 1;
    std::vector<std::string> handled_;
    std::vector<std::shared_ptr<WeiboHttpRequest>> requests_;
    std::unique_ptr<HttpClient> http_;
};

}  // namespace platform
