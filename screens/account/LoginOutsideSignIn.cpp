// The sign-in screen's outside paths: QQ, Weibo and WeChat, each ending in
// the product sign-in "loginForOther".
#include <optional>
#include <random>

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/util/LocalizedStrings.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/services/WeChatClient.hpp"
#include "screens/account/LoginText.hpp"
#include "screens/account/LoginViewController.hpp"

namespace {

// otherLogin posts to this path through APIClient. The Weibo and WeChat paths below are joined to
// the base URLs from platform::Environment.
constexpr const char* kLoginForOtherPath = "index.php?c=zvnoFour&a=loginForOther";
constexpr const char* kWeiboRedirectPath = "oauth2/default.html";
constexpr const char* kWeiboUserPath = "2/users/show.json";
constexpr const char* kWeChatTokenPath = "sns/oauth2/access_token";
constexpr const char* kWeChatUserPath = "sns/userinfo";
constexpr const char* kWeChatScope = "snsapi_userinfo";
constexpr const char* kWeiboScope = "all";
// StringExtensions::fillFormat fills this with the error code's text and then the error
// description.
constexpr const char* kOutsideFailureFormat = "登录失败！%ld - %@";
// This is filled with the localized sign-in failure text when otherLogin finds a required value
// empty.
constexpr const char* kMissingValueFormat = "%@:( ";
constexpr const char* kSigningInFormat = "%@...";

// A fresh state for each WeChat authorisation, so an answer to another
// request (or a forged one) is recognised and dropped.
std::string randomState() {
    // Each thread gets its own generator, seeded once from std::random_device. The low four bits
    // of each draw pick one hex digit, so 16 draws give 64 random bits.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string state;
    for (int i = 0; i < 16; ++i) state += hex[generator() & 0xF];
    return state;
}

// Returns empty when the key is absent or its value is not a string, so callers treat a missing
// value and an empty one alike.
std::string textOf(const platform::Dictionary& d, const char* key) {
    const auto* v = platform::find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

// The user of a "loginForOther" 200, read as the e-mail path reads it
// (values as they come, numbers as their text); none when the object lacks
// the uid, nickname or avatar a signed-in user needs.
std::optional<platform::Dictionary> signedInUser(const nlohmann::json& data) {
    // attributesFromJSON decides how values are converted. This function only adds the rule that
    // uid, nickname and avatar must be non-empty text, as textOf reads them.
    auto attributes = UserModel::attributesFromJSON(data);
    if (!attributes) return std::nullopt;
    for (const char* key : {"uid", "nickname", "avatar"}) {
        if (textOf(*attributes, key).empty()) return std::nullopt;
    }
    return attributes;
}

}  // namespace

void LoginViewController::showSigningInToast() {
    // Does nothing before the view loads. Otherwise the new text toast is kept in hubView_, so
    // later steps can relabel and hide that same toast instead of stacking another.
    if (!isViewLoaded()) return;
    auto hud = platform::ui::Toast::show(view(), true);
    hud->mode = platform::ui::Toast::Mode::Text;
    hud->setLabelText(StringExtensions::fillFormat(kSigningInFormat, {LocalizedStrings::lookup(kSigningInText)}));
    hubView_ = hud;
}

void LoginViewController::hubText(const std::string& text, double hideDelay) {
    // A no-op when there is no toast in hubView_. With one, the label is changed and the hide is
    // scheduled after hideDelay.
    if (!hubView_) return;
    hubView_->setLabelText(text);
    hubView_->hide(true, hideDelay);
}

void LoginViewController::outsideFailed(const std::string& text, double hideDelay) {
    // Every outside failure ends here and resets the phase to Idle, so later callbacks that check
    // the phase drop their replies. The message goes on the signing-in toast while it still shows;
    // otherwise it goes in a new toast.
    phase_ = OutsidePhase::Idle;
    if (hubView_ && hubView_->isShowing()) {
        hubText(text, hideDelay);
    } else {
        toast(text, hideDelay);
    }
}

// QQ.

void LoginViewController::qqLogin() {
    if (!qqClient_) return;
    phase_ = OutsidePhase::Authorizing;
    // The second argument is true unless QQ is installed and supports SSO.
    bool throughApp = platform::QQSignInClient::isQQInstalled() && platform::QQSignInClient::isQQSupportSSO();
    qqClient_->authorize(permissions_, !throughApp);
}

void LoginViewController::tencentDidLogin() {
    if (phase_ != OutsidePhase::Authorizing) return;  // not asked for, or given up
    // An authorisation without an access token counts as a failure and returns to Idle instead of
    // asking for the user info.
    if (qqClient_->accessToken().empty()) {
        phase_ = OutsidePhase::Idle;
        toast(kSignInFailedText, kShortToastDelay);
        return;
    }
    // The phase moves before getUserInfo, so that getUserInfoResponse and tencentDidNotNetWork
    // accept what comes back.
    phase_ = OutsidePhase::FetchingUserInfo;
    qqClient_->getUserInfo();
}

void LoginViewController::tencentDidNotLogin(bool cancelled) {
    if (phase_ != OutsidePhase::Authorizing) return;
    phase_ = OutsidePhase::Idle;
    // A cancellation returns to Idle silently; only other failures show a toast.
    if (!cancelled) toast(kSignInFailedText, kShortToastDelay);
}

void LoginViewController::tencentDidNotNetWork() {
    // The network can fail in either QQ step, so both phases are accepted here.
    if (phase_ != OutsidePhase::Authorizing && phase_ != OutsidePhase::FetchingUserInfo) return;
    phase_ = OutsidePhase::Idle;
    toast(kSignInFailedText, kShortToastDelay);
}

void LoginViewController::getUserInfoResponse(const nlohmann::json& reply) {
    if (phase_ != OutsidePhase::FetchingUserInfo) return;
    std::string nickname = logintext::field(reply, "nickname");
    // The nickname is the only field required at this point. An empty avatar still goes on, and
    // otherLogin then rejects it.
    if (nickname.empty()) {
        phase_ = OutsidePhase::Idle;
        toast(kUserInfoFailedText, kShortToastDelay);
        return;
    }
    showSigningInToast();
    // The QQ credentials are stored before the product sign-in, so they stay stored even if
    // loginForOther later fails.
    UserModel::saveTencentInfoPlist(
        AuthInfoRecord{qqClient_->openId(), qqClient_->accessToken(), qqClient_->expirationDate()});
    otherLogin({{"nickname", nickname},
                {"id", qqClient_->openId()},
                {"avatar", logintext::field(reply, "figureurl_qq_2")},
                {"from", kLoginSourceQQ}});
}

// Weibo.

void LoginViewController::sinaLogin() {
    // Unlike qqLogin and wxLogin, there is no availability check here; the phase is set before the
    // request goes out.
    phase_ = OutsidePhase::Authorizing;
    // The kSsoFromKey entry in the request's user info carries the storyboard identifier.
    // sinaWeiboAuthComplete checks it, so only answers to this screen's request are handled.
    platform::WeiboClient::shared().sendAuthorizeRequest(
        platform::Environment::current().weiboApiBaseUrl + kWeiboRedirectPath, kWeiboScope,
        {{kSsoFromKey, kStoryboardIdentifier}});
}

void LoginViewController::sinaWeiboAuthComplete(const platform::Notification& note) {
    const auto* response = platform::find(note.userInfo, "response");
    const auto* fields = response ? response->asDictionary() : nullptr;
    // A missing key or a value of the wrong type at any lookup step returns quietly, with no toast
    // and no phase change.
    if (!fields) return;
    const auto* request = platform::find(*fields, "requestUserInfo");
    const auto* requestInfo = request ? request->asDictionary() : nullptr;
    // The sharing settings authorise Weibo too, with another value.
    if (!requestInfo || textOf(*requestInfo, kSsoFromKey) != kStoryboardIdentifier) return;

    std::string uid = textOf(*fields, "userID");
    std::string token = textOf(*fields, "accessToken");
    const auto* expiry = platform::find(*fields, "expirationDate");
    // The toast is shown before the uid and token check, so that outsideFailed can put the failure
    // text on it.
    showSigningInToast();
    if (uid.empty() || token.empty()) {
        outsideFailed(LocalizedStrings::lookup(kSignInFailedText), kToastDelay);
        return;
    }
    UserModel::saveWeiboInfoPlist(
        AuthInfoRecord{uid, token, expiry && expiry->asDate() ? *expiry->asDate() : platform::Date{}});
    // A reply is accepted by didFinishLoadingWithResult or didFailWithError only after this phase
    // change, and only for the request kept in weiboRequest_.
    phase_ = OutsidePhase::FetchingUserInfo;
    weiboRequest_ = platform::WeiboClient::shared().requestWithAccessToken(
        token, platform::Environment::current().weiboApiBaseUrl + kWeiboUserPath, "GET", {{"uid", uid}},
        std::weak_ptr<platform::WeiboHttpRequestDelegate>(self()), "");
}

void LoginViewController::didFinishLoadingWithResult(platform::WeiboHttpRequest& request, const std::string& text) {
    // The identity check drops the reply of any earlier Weibo request that finishes after a newer
    // one was sent.
    if (phase_ != OutsidePhase::FetchingUserInfo || &request != weiboRequest_.get()) return;
    auto reply = platform::json::parse(text);
    if (!reply.is_object()) {
        outsideFailed(LocalizedStrings::lookup(kSignInFailedText), kToastDelay);
        return;
    }
    // An object with an error key fails with its error_code and error text. logintext::text turns
    // a numeric code into decimal text and a missing code into an empty string.
    if (reply.contains("error")) {
        outsideFailed(StringExtensions::fillFormat("登录失败！%@ - %@", {logintext::text(reply.value("error_code", nlohmann::json())),
                                                         logintext::text(reply["error"])}),
                      kToastDelay);
        return;
    }
    // Fields that are missing or not text are passed on empty, and otherLogin rejects them.
    otherLogin({{"nickname", logintext::field(reply, "screen_name")},
                {"id", logintext::field(reply, "idstr")},
                {"avatar", logintext::field(reply, "profile_image_url")},
                {"from", kLoginSourceWeibo}});
}

void LoginViewController::didFailWithError(platform::WeiboHttpRequest& request, const platform::Error& error) {
    if (phase_ != OutsidePhase::FetchingUserInfo || &request != weiboRequest_.get()) return;
    outsideFailed(StringExtensions::fillFormat(kOutsideFailureFormat, {std::to_string(error.code), error.description}),
                  kToastDelay);
}

// WeChat.

void LoginViewController::wxLogin() {
    auto& client = platform::WeChatClient::shared();
    // Without the WeChat app installed nothing happens, and the phase stays as it was.
    if (!client.isWXAppInstalled()) return;
    phase_ = OutsidePhase::Authorizing;
    // A new state replaces any earlier one, so the answer to an older request no longer matches.
    weChatState_ = randomState();
    client.sendAuthRequest(kWeChatScope, weChatState_);
}

void LoginViewController::wechatAuthCompleted(const platform::Notification& note) {
    std::string state = textOf(note.userInfo, "state");
    if (weChatState_.empty() || state != weChatState_) return;  // not the answer to our request
    // Clearing the state makes a repeated delivery of the same answer fail the check above.
    weChatState_.clear();
    std::string code = textOf(note.userInfo, "code");
    // An answer without a code returns to Idle without a toast.
    if (code.empty()) {
        phase_ = OutsidePhase::Idle;
        return;
    }
    showSigningInToast();
    phase_ = OutsidePhase::FetchingUserInfo;
    // weChatApi_ owns the client for both GET requests of this attempt, and a new attempt replaces
    // it.
    weChatApi_ = std::make_unique<OpenPlatformClient>(platform::Environment::current().weChatApiBaseUrl);
    std::weak_ptr<LoginViewController> weak = self();
    weChatApi_->GET(
        kWeChatTokenPath,
        {{"appid", keys_.weChatAppId},
         {"secret", keys_.weChatAppSecret},
         {"code", code},
         {"grant_type", "authorization_code"}},
        [weak](const nlohmann::json& reply) {
            // The callbacks hold only a weak reference, so a screen that has been closed ignores
            // the reply.
            if (auto me = weak.lock()) me->weChatTokenReply(reply);
        },
        [weak](const platform::Error& error, bool replied) {
            if (auto me = weak.lock()) me->weChatTransportFailure(error, replied);
        });
}

void LoginViewController::weChatTokenReply(const nlohmann::json& reply) {
    std::string token = logintext::field(reply, "access_token");
    std::string openId = logintext::field(reply, "openid");
    // Only the token is required here. An empty openid is sent as is, and the user-info reply then
    // decides. The reply's errmsg is shown when present; otherwise the localized failure text is
    // shown.
    if (token.empty()) {
        std::string message = logintext::field(reply, "errmsg");
        outsideFailed(message.empty() ? LocalizedStrings::lookup(kSignInFailedText) : message, kToastDelay);
        return;
    }
    std::weak_ptr<LoginViewController> weak = self();
    weChatApi_->GET(
        kWeChatUserPath, {{"appid", keys_.weChatAppId}, {"access_token", token}, {"openid", openId}},
        [weak](const nlohmann::json& user) {
            if (auto me = weak.lock()) me->weChatUserReply(user);
        },
        [weak](const platform::Error& error, bool replied) {
            if (auto me = weak.lock()) me->weChatTransportFailure(error, replied);
        });
}

void LoginViewController::weChatUserReply(const nlohmann::json& reply) {
    std::string openId = logintext::field(reply, "openid");
    // The user reply must carry an openid, and its absence is handled the same way as a token
    // reply without a token.
    if (openId.empty()) {
        std::string message = logintext::field(reply, "errmsg");
        outsideFailed(message.empty() ? LocalizedStrings::lookup(kSignInFailedText) : message, kToastDelay);
        return;
    }
    otherLogin({{"nickname", logintext::field(reply, "nickname")},
                {"id", openId},
                {"avatar", logintext::field(reply, "headimgurl")},
                {"from", kLoginSourceWeChat}});
}

void LoginViewController::weChatTransportFailure(const platform::Error& error, bool replied) {
    // A reply that is no JSON object is a failed sign-in, not a transport error.
    outsideFailed(replied ? LocalizedStrings::lookup(kSignInFailedText) : error.description, kToastDelay);
}

// The product sign-in.

void LoginViewController::otherLogin(const platform::Dictionary& info) {
    // All four values must be non-empty text. The first empty one stops the sign-in before any
    // request is sent, with the same message whichever key it was.
    for (const char* key : {"nickname", "id", "avatar", "from"}) {
        if (textOf(info, key).empty()) {
            outsideFailed(StringExtensions::fillFormat(kMissingValueFormat, {LocalizedStrings::lookup(kSignInFailedText)}),
                          kToastDelay);
            return;
        }
    }
    // While the POST runs, the SigningIn phase keeps the phase checks of the earlier outside
    // callbacks from accepting late replies.
    phase_ = OutsidePhase::SigningIn;
    std::weak_ptr<LoginViewController> weak = self();
    APIClient::sharedClient().POST(
        kLoginForOtherPath, info,
        [weak](const platform::RequestOperation&, const nlohmann::json& json) {
            auto me = weak.lock();
            if (!me) return;  // the screen was closed meanwhile
            // Any reply returns the phase to Idle, so another attempt can start.
            me->phase_ = OutsidePhase::Idle;
            ApiReply reply(json);
            auto hud = me->hubView_;
            // A 200 signs in only when the data carries uid, nickname and avatar. The user is then
            // stored, and performDelegate saves cookies, posts the login notification and
            // dismisses the screen.
            if (reply.status() == 200) {
                auto user = signedInUser(reply.data());
                if (!user) {
                    if (hud) hud->setLabelText(LocalizedStrings::lookup(kSignInFailedText));
                } else {
                    UserModel::sharedUser().setUserInfoWithAttributes(user);
                    if (hud) hud->setLabelText(kSignedInText);
                    me->performDelegate();
                }
            } else if (reply.statusText() && *reply.statusText() == "201") {
                if (hud) hud->setLabelText(StringExtensions::fillFormat(kFailureFormat, {LocalizedStrings::lookup(reply.message())}));
            }
            // The toast is hidden after every reply, whichever branch ran.
            if (hud) hud->hide(true, kShortToastDelay);
        },
        [weak](const platform::RequestOperation&, const platform::Error& error) {
            if (auto me = weak.lock()) {
                // A transport failure goes through outsideFailed with the error code and
                // description, so it also resets the phase.
                me->outsideFailed(StringExtensions::fillFormat(kOutsideFailureFormat, {std::to_string(error.code), error.description}),
                                  kToastDelay);
            }
        });
}
