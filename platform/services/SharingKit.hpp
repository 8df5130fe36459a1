#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The social sharing kit: registration and connectors are recorded in the
// order they were made, for tests to read back.
class SharingKit {
public:
    struct Call {
        std::string method;
        std::vector<std::string> args;
        bool operator==(const Call&) const = default;
    };

    static SharingKit& shared();

    void registerApp(const std::string& appKey);
    void connectSinaWeibo(const std::string& appKey, const std::string& appSecret, const std::string& redirectUri,
                          const std::string& clientClass = {});
    void connectQZone(const std::string& appId, const std::string& clientClass, const std::string& apiClass);
    void connectWeChat(const std::string& appId, const std::string& clientClass);
    void importWeChatClass(const std::string& clientClass);
    void importQQClass(const std::string& clientClass, const std::string& apiClass);

    // An address the app did not recognise itself; recorded (with the
    // source application) and answered with answerForOpenURL (default no).
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication);
    bool answerForOpenURL = false;
    // A credential of an outside service (type 1: Weibo) for sharing; the
    // token is recorded only as present.
    void setCredential(int type, const std::string& uid, const std::string& token, double expirationDate);
    // Authorisations of the kit's platforms (1: the microblog, Weibo). The
    // result arrives later, on the main loop, when a test plays the user
    // with finishAuthorize(); a success keeps the authorisation.
    enum AuthState { AuthBegan = 0, AuthSuccess = 1, AuthFail = 2, AuthCancel = 3 };
    static constexpr int kPlatformSinaWeibo = 1;
    using AuthResult = std::function<void(int state)>;
    bool hasAuthorized(int platformType) const { return authorized_.count(platformType) > 0; }
    void authorize(int platformType, AuthResult result);
    void cancelAuthorize(int platformType);
    bool isAuthorizing() const { return static_cast<bool>(pendingResult_); }
    // Test driver: ends the pending authorisation with that state.
    void finishAuthorize(int state);

    const std::vector<Call>& calls() const { return calls_; }
    bool isRegistered() const { return !appKey_.empty(); }

private:
    void record(std::string method, std::vector<std::string> args);
    std::vector<Call> calls_;
    std::string appKey_;
    std::set<int> authorized_;
    int pendingPlatform_ = 0;
    AuthResult pendingResult_;
};

}  // namespace platform
