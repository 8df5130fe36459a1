#include "platform/services/SharingKit.hpp"

#include <cstdio>

#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/services/WeiboClient.hpp"

namespace platform {

SharingKit& SharingKit::shared() { return sharedInstance<SharingKit>(); }

void SharingKit::record(std::string method, std::vector<std::string> args) {
    calls_.push_back(Call{std::move(method), std::move(args)});
}

void SharingKit::registerApp(const std::string& appKey) {
    appKey_ = appKey;
    record("registerApp", {appKey});
}

void SharingKit::connectSinaWeibo(const std::string& appKey, const std::string& appSecret,
                                  const std::string& redirectUri, const std::string& clientClass) {
    // The secret is recorded only as present, never kept in the clear.
    std::vector<std::string> args{appKey, appSecret.empty() ? "" : "<secret>", redirectUri};
    if (!clientClass.empty()) {
        args.push_back(clientClass);
        // Connecting with the Weibo client's class registers the app with it.
        WeiboClient::shared().registerApp(appKey);
    }
    record("connectSinaWeibo", std::move(args));
}

void SharingKit::connectQZone(const std::string& appId, const std::string& clientClass, const std::string& apiClass) {
    record("connectQZone", {appId, clientClass, apiClass});
}

void SharingKit::connectWeChat(const std::string& appId, const std::string& clientClass) {
    if (!clientClass.empty()) WeChatClient::shared().registerApp(appId);
    record("connectWeChat", {appId, clientClass});
}

void SharingKit::importWeChatClass(const std::string& clientClass) { record("importWeChatClass", {clientClass}); }

void SharingKit::importQQClass(const std::string& clientClass, const std::string& apiClass) {
    record("importQQClass", {clientClass, apiClass});
}

void SharingKit::authorize(int platformType, AuthResult result) {
    record("authorize", {std::to_string(platformType)});
    pendingPlatform_ = platformType;
    pendingResult_ = std::move(result);
}

void SharingKit::cancelAuthorize(int platformType) {
    record("cancelAuthorize", {std::to_string(platformType)});
    authorized_.erase(platformType);
}

void SharingKit::finishAuthorize(int state) {
    if (!pendingResult_) return;
    auto result = std::move(pendingResult_);
    pendingResult_ = nullptr;
    if (state == AuthSuccess) authorized_.insert(pendingPlatform_);
    RunLoop::main().post([result = std::move(result), state] { result(state); });
}

}  // namespace platform

namespace platform {

bool SharingKit::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    record("handleOpenURL", {url, sourceApplication});
    return answerForOpenURL;
}

void SharingKit::setCredential(int type, const std::string& uid, const std::string& token, double expirationDate) {
    char expiry[32];
    std::snprintf(expiry, sizeof expiry, "%.0f", expirationDate);
    record("setCredential", {std::to_string(type), uid, token.empty() ? "" : "<token>", expiry});
}

}  // namespace platform
