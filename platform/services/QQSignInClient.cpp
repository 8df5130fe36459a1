/*
 * Keeps one device-wide record in a shared instance: the installed and single-sign-on flags, every
 * client made and every URL handled. create() registers clients weakly, so made(), latest() and
 * canHandleOpenURL see only clients still owned elsewhere, oldest first. The drivers store QQ's
 * answer and clear authorizing_ before they call the weakly held delegate.
 */
#include "platform/services/QQSignInClient.hpp"

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

namespace {

struct QQDevice {
    bool installed = true;
    bool sso = true;
    // Expired entries stay in this list; made() skips them.
    std::vector<std::weak_ptr<QQSignInClient>> made;
    std::vector<std::string> handled;
};

QQDevice& device() { return sharedInstance<QQDevice>(); }

}  // namespace

QQSignInClient::QQSignInClient(std::string appId, std::weak_ptr<QQSessionDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)) {}

std::shared_ptr<QQSignInClient> QQSignInClient::create(std::string appId, std::weak_ptr<QQSessionDelegate> delegate) {
    auto client = std::make_shared<QQSignInClient>(std::move(appId), std::move(delegate));
    // Only create() registers; a client built with the constructor alone never matches an open URL
    // and never appears in made().
    device().made.push_back(client);
    return client;
}

bool QQSignInClient::isQQInstalled() { return device().installed; }
bool QQSignInClient::isQQSupportSSO() { return device().sso; }

void QQSignInClient::setQQInstalled(bool installed, bool supportsSSO) {
    device().installed = installed;
    device().sso = supportsSSO;
}

std::vector<std::shared_ptr<QQSignInClient>> QQSignInClient::made() {
    std::vector<std::shared_ptr<QQSignInClient>> out;
    for (auto& w : device().made) {
        if (auto c = w.lock()) out.push_back(c);
    }
    return out;
}

std::shared_ptr<QQSignInClient> QQSignInClient::latest() {
    auto all = made();
    return all.empty() ? nullptr : all.back();
}

bool QQSignInClient::canHandleOpenURL(const std::string& url) {
    for (const auto& client : made()) {
        const std::string prefix = "tencent" + client->appId() + "://";
        if (!client->appId().empty() && url.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

bool QQSignInClient::handleOpenURL(const std::string& url) {
    if (!canHandleOpenURL(url)) return false;
    // Only accepted URLs are recorded, once for each time they are handled.
    device().handled.push_back(url);
    return true;
}

std::vector<std::string> QQSignInClient::handledURLs() { return device().handled; }

// A second call replaces the permissions and counts again; the answer is always yes.
bool QQSignInClient::authorize(const std::vector<std::string>& permissions, bool inSafari) {
    permissions_ = permissions;
    inSafari_ = inSafari;
    ++authorizeCount_;
    authorizing_ = true;
    return true;
}

bool QQSignInClient::getUserInfo() {
    ++userInfoRequests_;
    return true;
}

void QQSignInClient::finishLogin(const std::string& accessToken, const std::string& openId, Date expirationDate) {
    accessToken_ = accessToken;
    openId_ = openId;
    expirationDate_ = expirationDate;
    authorizing_ = false;
    // The token and ids are stored before the delegate runs, so the delegate can read them.
    if (auto d = delegate_.lock()) d->tencentDidLogin();
}

void QQSignInClient::failLogin(bool cancelled) {
    authorizing_ = false;
    if (auto d = delegate_.lock()) d->tencentDidNotLogin(cancelled);
}

void QQSignInClient::failNoNetwork() {
    authorizing_ = false;
    if (auto d = delegate_.lock()) d->tencentDidNotNetWork();
}

void QQSignInClient::answerUserInfo(const nlohmann::json& reply) {
    if (auto d = delegate_.lock()) d->getUserInfoResponse(reply);
}

}  // namespace platform
