#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What the WeChat application hands back to the app.
struct WeChatResponse {
    enum class Kind { Auth, Share, Other };
    Kind kind = Kind::Auth;
    long errCode = 0;   // 0 success, -2 cancelled, -4 refused, ...
    std::string code;   // authorisations: the code to exchange for a token
    std::string state;  // authorisations: the state the request carried
};

class WeChatClientDelegate {
public:
    virtual ~WeChatClientDelegate() = default;
    virtual void onReq() {}
    virtual void onResp(const WeChatResponse& response) = 0;
};

// The WeChat client stand-in. Authorisation requests are recorded; a test
// plays the WeChat application with answer(), which gives the address it
// opens the app with ("<app id>://response?id=N"); the app hands that
// address back to handleOpenURL(). Main thread only.
class WeChatClient {
public:
    struct AuthRequest {
        std::string scope;
        std::string state;
    };

    static WeChatClient& shared();

    void registerApp(const std::string& appId) { appId_ = appId; }
    const std::string& appId() const { return appId_; }
    bool isWXAppInstalled() const { return installed_; }
    void setWXAppInstalled(bool installed) { installed_ = installed; }

    bool sendAuthRequest(const std::string& scope, const std::string& state);
    const std::vector<AuthRequest>& authRequests() const { return authRequests_; }

    bool handleOpenURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& delegate);
    const std::vector<std::string>& handledURLs() const { return handled_; }

    // Test driver: the WeChat application answers; returns the address it
    // opens the app with.
    std::string answer(WeChatResponse response);

private:
    std::string appId_;
    bool installed_ = true;
    std::vector<AuthRequest> authRequests_;
    std::map<std::uint64_t, WeChatResponse> pending_;
    std::uint64_t nextId_ = 1;
    std::vector<std::string> handled_;
};

}  // namespace platform
