#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"

namespace platform {

namespace ui {
class ViewController;
}
class ShareSheet;

// The social sharing kit: registration and connectors are recorded in the
// order they were made, for tests to read back. A share sheet is shown one
// at a time, on screen as a ShareSheet whose buttons a person presses; its
// result arrives on the main loop, after such a press or when a test plays
// the user with finishShare().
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

    // Share targets, by the kit's codes.
    enum ShareType {
        ShareTypeSinaWeibo = 1,
        ShareTypeMail = 18,
        ShareTypeSMS = 19,
        ShareTypeCopy = 21,
        ShareTypeWeChatSession = 22,
        ShareTypeWeChatTimeline = 23,
        ShareTypeQQ = 24,
    };
    // Result states of a share (the same values as an authorisation's).
    enum ShareState { ShareBegan = 0, ShareSuccess = 1, ShareFail = 2, ShareCancel = 3 };
    // The content's media type.
    static constexpr int kMediaTypeDefault = 0;

    // What is shared. An absent image is none.
    struct ShareContent {
        std::string content;
        std::string defaultContent;
        std::optional<std::string> image;
        std::string title;
        std::string url;
        std::string description;
        int mediaType = kMediaTypeDefault;
        bool operator==(const ShareContent&) const = default;
    };
    // The simple share options: the sheet's title, and whether someone
    // listens to the kit's view events.
    struct ShareOptions {
        std::string title;
        bool hasDelegate = false;
        bool operator==(const ShareOptions&) const = default;
    };
    // One share sheet as it was asked for.
    struct ShareRequest {
        std::weak_ptr<ui::ViewController> container;
        std::vector<int> targets;
        ShareContent content;
        ShareOptions options;
        bool statusBarTips = false;
        bool hasAuthOptions = false;
    };
    // The result: the target chosen, the state, and on failure the error.
    using ShareResult = std::function<void(int type, int state, const Error* error)>;

    // The target list for a sheet, in the order given (recorded).
    std::vector<int> getShareListWithType(std::vector<int> types);
    // Shows the share sheet over the container; replaces one still open,
    // whose result is then never reported. A target pressed on the sheet
    // shares with success, its cancel button cancels.
    void showShareActionSheet(const std::shared_ptr<ui::ViewController>& container, std::vector<int> targets,
                              ShareContent content, ShareOptions options, bool statusBarTips, bool hasAuthOptions,
                              ShareResult result);
    // Every sheet shown, oldest first.
    const std::vector<ShareRequest>& shares() const { return shares_; }
    bool isSharing() const { return static_cast<bool>(pendingShare_); }
    // The sheet on screen while a share is open.
    std::shared_ptr<ShareSheet> sheet() const { return isSharing() ? sheet_ : nullptr; }
    // Test driver: ends the open sheet with the state (on the main loop)
    // and takes it off the screen; a failure carries the error's code and
    // text. The target defaults to the sheet's first.
    void finishShare(int state, long errorCode = 0, std::string errorText = {}, std::optional<int> type = {});

    const std::vector<Call>& calls() const { return calls_; }
    bool isRegistered() const { return !appKey_.empty(); }

private:
    void record(std::string method, std::vector<std::string> args);
    std::vector<Call> calls_;
    std::string appKey_;
    std::set<int> authorized_;
    int pendingPlatform_ = 0;
    AuthResult pendingResult_;
    std::vector<ShareRequest> shares_;
    ShareResult pendingShare_;
    std::shared_ptr<ShareSheet> sheet_;
};

}  // namespace platform
