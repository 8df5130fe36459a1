#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

class QQSessionDelegate {
public:
    virtual ~QQSessionDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
    // The user-info reply; its JSON object is read.
    virtual void getUserInfoResponse(const nlohmann::json& reply) = 0;
};

// The QQ sign-in client stand-in: one per screen that signs in, made with
// the app's QQ identifier and a weakly held delegate. Authorisations and
// user-info requests are recorded; a test plays QQ with the drivers, which
// call the delegate (nothing, if it is gone). Whether QQ is installed and
// supports single sign-on is one setting for the device. Main thread only.
class QQSignInClient {
public:
    // A new client, recorded for tests (made(), latest()).
    static std::shared_ptr<QQSignInClient> create(std::string appId, std::weak_ptr<QQSessionDelegate> delegate);
    QQSignInClient(std::string appId, std::weak_ptr<QQSessionDelegate> delegate);

    static bool isQQInstalled();
    static bool isQQSupportSSO();
    // Test driver: what the device has (both yes by default).
    static void setQQInstalled(bool installed, bool supportsSSO);
    // The clients made, oldest first (until the shared instances reset).
    static std::vector<std::shared_ptr<QQSignInClient>> made();
    static std::shared_ptr<QQSignInClient> latest();

    // Addresses of the form "tencent<app id>://" belong to the client of
    // that identifier; handling one records it.
    static bool canHandleOpenURL(const std::string& url);
    static bool handleOpenURL(const std::string& url);
    static std::vector<std::string> handledURLs();

    const std::string& appId() const { return appId_; }
    bool authorize(const std::vector<std::string>& permissions, bool inSafari);
    bool getUserInfo();

    const std::string& accessToken() const { return accessToken_; }
    const std::string& openId() const { return openId_; }
    Date expirationDate() const { return expirationDate_; }

    // What was asked.
    const std::vector<std::string>& permissions() const { return permissions_; }
    int authorizeCount() const { return authorizeCount_; }
    bool authorizedInSafari() const { return inSafari_; }
    int userInfoRequests() const { return userInfoRequests_; }
    // An authorisation asked for and not yet answered by QQ (finishLogin,
    // failLogin or failNoNetwork).
    bool isAuthorizing() const { return authorizing_; }

    // Test drivers: the user comes back from QQ.
    void finishLogin(const std::string& accessToken, const std::string& openId, Date expirationDate);
    void failLogin(bool cancelled);
    void failNoNetwork();
    void answerUserInfo(const nlohmann::json& reply);

private:
    std::string appId_;
    std::weak_ptr<QQSessionDelegate> delegate_;
    std::string accessToken_;
    std::string openId_;
    Date expirationDate_;
    std::vector<std::string> permissions_;
    int authorizeCount_ = 0;
    bool inSafari_ = false;
    bool authorizing_ = false;
    int userInfoRequests_ = 0;
};

}  // namespace platform
