/*
 * Stands in for the social sharing kit. Each call is appended to a bounded log. Authorisation and
 * share results are held as single pending callbacks and posted to the main loop when finished. A
 * share shows a ShareSheet whose button handler calls finishShare through the shared kit. The
 * pending result, the shown sheet and the last entry in shares_ belong together, and finishShare
 * consumes all three at once.
 */
#include "platform/services/SharingKit.hpp"

#include <cstdio>

#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/services/ShareSheet.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/services/WeChatClient.hpp"
#include "platform/services/WeiboClient.hpp"

namespace platform {

SharingKit& SharingKit::shared() { return sharedInstance<SharingKit>(); }

// A long run keeps the latest calls: every address another application
// opens the app with is recorded, and those are outside input.
constexpr std::size_t kRecordLimit = 500;

void SharingKit::record(std::string method, std::vector<std::string> args) {
    // At 500 entries the oldest call is dropped before the new one is appended, so the log never
    // holds more than 500.
    if (calls_.size() >= kRecordLimit) calls_.erase(calls_.begin());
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
    // Only a connection that names a client class registers the app with the WeChat client.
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
    // Only one authorisation can be pending. A second authorize replaces the earlier callback,
    // which is then never called.
    pendingResult_ = std::move(result);
}

void SharingKit::cancelAuthorize(int platformType) {
    record("cancelAuthorize", {std::to_string(platformType)});
    // This forgets a kept authorisation but leaves any pending authorize in place.
    authorized_.erase(platformType);
}

void SharingKit::finishAuthorize(int state) {
    if (!pendingResult_) return;
    // The callback is moved out and cleared before posting. Finishing twice therefore does
    // nothing, and the callback may start a new authorisation.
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
    // The expiry is recorded as a rounded whole number, so 1500000000.7 becomes 1500000001.
    std::snprintf(expiry, sizeof expiry, "%.0f", expirationDate);
    record("setCredential", {std::to_string(type), uid, token.empty() ? "" : "<token>", expiry});
}

}  // namespace platform

namespace platform {

std::vector<int> SharingKit::getShareListWithType(std::vector<int> types) {
    std::vector<std::string> args;
    for (int t : types) args.push_back(std::to_string(t));
    record("getShareListWithType", std::move(args));
    // The list comes back unchanged; only the call is recorded.
    return types;
}

void SharingKit::showShareActionSheet(const std::shared_ptr<ui::ViewController>& container, std::vector<int> targets,
                                      ShareContent content, ShareOptions options, bool statusBarTips,
                                      bool hasAuthOptions, ShareResult result) {
    record("showShareActionSheet", {content.title, content.url});
    // A sheet still open goes away unreported.
    if (sheet_) {
        sheet_->onButton = nullptr;
        sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex(), false);
    }
    sheet_ = ShareSheet::make(options.title, targets);
    // The handler reaches the kit through shared() instead of capturing it. It ignores presses
    // from any sheet other than the current one.
    sheet_->onButton = [](ui::ButtonPrompt& prompt, long index) {
        auto& kit = SharingKit::shared();
        if (&prompt != kit.sheet_.get()) return;
        int target = kit.sheet_->targetAt(index);
        if (target == 0) kit.finishShare(ShareCancel);
        else kit.finishShare(ShareSuccess, 0, {}, target);
    };
    // A container whose view is not loaded is left alone, and the sheet is shown with no parent
    // view.
    sheet_->showInView(container && container->isViewLoaded() ? container->view() : nullptr);
    shares_.push_back(ShareRequest{container, std::move(targets), std::move(content), std::move(options),
                                   statusBarTips, hasAuthOptions});
    pendingShare_ = std::move(result);
}

void SharingKit::finishShare(int state, long errorCode, std::string errorText, std::optional<int> type) {
    if (!pendingShare_) return;
    auto result = std::move(pendingShare_);
    pendingShare_ = nullptr;
    // The sheet is taken out of sheet_ and its handler is cleared before the dismissal, so the
    // dismiss cannot reach finishShare again.
    if (auto sheet = std::move(sheet_)) {
        sheet->onButton = nullptr;
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
    }
    // shares_ cannot be empty here, because pendingShare_ is only set after a request is appended.
    // With no type given, the latest request's first target is used, or 0 if it had none.
    int target = type.value_or(shares_.back().targets.empty() ? 0 : shares_.back().targets.front());
    std::optional<Error> error;
    // Only a failure carries an Error, and the pointer given to the callback is valid only during
    // that call.
    if (state == ShareFail) error = Error{"SharingKitErrorDomain", errorCode, std::move(errorText)};
    RunLoop::main().post([result = std::move(result), target, state, error = std::move(error)] {
        result(target, state, error ? &*error : nullptr);
    });
}

}  // namespace platform
