/*
 * Holds the signed-in user as one shared UserModel and moves its fields between server replies,
 * the settings store under StoredUserInfo::kKey, and the setters. Reloads and restores both fill
 * the fields through setUserInfoWithAttributes, which also writes the store. Signing out clears
 * the fields, the stored records and the session cookies, and posts the login-state notification.
 * It still tells the server, using the cookies captured before they were deleted. The file also
 * stores the sign-in services' authorization records and posts a push binding.
 */
#include "core/store/UserModel.hpp"

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/ProductWebDomain.hpp"
#include "core/store/StoredUserInfo.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/CookieStore.hpp"

namespace {

constexpr const char* kUserInfoPath = "index.php?c=zvnoFour&a=userInfo";
constexpr const char* kLoginOutPath = "index.php?c=zvnoFour&a=loginOut";
constexpr const char* kPushBindPath = "index.php?c=zvno&a=baiduPushBind";

// A stored or received value as the text of a field; none for other kinds.
std::optional<std::string> fieldText(const platform::Value& v) {
    // Strings pass as they are, integers become decimal text and reals go through formatNumber;
    // any other kind leaves the field empty in setUserInfoWithAttributes.
    if (auto s = v.asString()) return *s;
    if (v.isInteger()) return std::to_string(v.integerValue());
    if (v.isReal()) return platform::strings::formatNumber(v.doubleValue());
    return std::nullopt;
}

std::string cookieHeader(const std::vector<platform::CookieStore::Cookie>& cookies) {
    std::string header;
    for (auto& c : cookies) {
        // Builds "a=1; b=2", the form of a Cookie request header.
        if (!header.empty()) header += "; ";
        header += c.name + "=" + c.value;
    }
    return header;
}

void postLoginStateChanged() {
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
}

}  // namespace

const mapping::Schema& UserModel::schema() {
    static const mapping::Schema schema{
        RECORD_FIELD(UserModel, uid, Required),
        RECORD_FIELD(UserModel, nickname, Required),
        RECORD_FIELD(UserModel, level, Required),
        RECORD_FIELD(UserModel, avatar, Required),
        RECORD_FIELD(UserModel, credits, Required),
        RECORD_FIELD(UserModel, checkin, Optional),
    };
    return schema;
}

UserModel& UserModel::sharedUser() {
    // Held by a shared_ptr so a reload can hand the user itself to its completion.
    using Holder = std::shared_ptr<UserModel>;
    // The UserModel is owned by the shared_ptr inside the holder, which is what lets
    // weak_from_this in reloadUserInfo lock it.
    return *platform::sharedInstance<Holder>(
        [] { return std::make_unique<Holder>(std::make_shared<UserModel>()); });
}

void UserModel::setUserInfoWithAttributes(const std::optional<platform::Dictionary>& attributes) {
    // A missing dictionary leaves the user and the store untouched; a dictionary lacking some keys
    // sets those fields to empty.
    if (!attributes) return;
    auto read = [&](const char* key) -> std::string {
        const platform::Value* v = platform::find(*attributes, key);
        return v ? fieldText(*v).value_or("") : "";
    };
    setUid(read("uid"));
    setNickname(read("nickname"));
    setLevel(read("level"));
    setAvatar(read("avatar"));
    setCredits(read("credits"));
    setCheckin(read("checkin"));
    saveToUserInfoPlist();
}

// Keeps only strings and numbers, turning numbers into text ({"uid": 42} gives "42"); other kinds
// are dropped. A non-object gives none, so nothing is set.
std::optional<platform::Dictionary> UserModel::attributesFromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    platform::Dictionary out;
    for (auto& [key, value] : object.items()) {
        if (value.is_string()) {
            out[key] = value.get<std::string>();
        } else if (value.is_number_unsigned()) {
            out[key] = std::to_string(value.get<std::uint64_t>());
        } else if (value.is_number_integer()) {
            out[key] = std::to_string(value.get<std::int64_t>());
        } else if (value.is_number_float()) {
            out[key] = platform::strings::formatNumber(value.get<double>());
        }
    }
    return out;
}

void UserModel::saveToUserInfoPlist() {
    platform::Dictionary stored;
    auto put = [&](const char* key, const std::string& value) {
        // Empty fields get no key, matching the stored form in which a field without a value is
        // absent.
        if (!value.empty()) stored[key] = value;
    };
    put("nickname", nickname());
    if (!uid().empty()) stored["uid"] = StoredUserInfo::encodeUid(uid());
    put("avatar", avatar());
    put("credits", credits());
    put("checkin", checkin());
    put("level", level());
    AppConfig::sharedInstance().setValue(platform::Value(std::move(stored)), StoredUserInfo::kKey);
}

void UserModel::readUserInfoFromPlist() {
    auto stored = AppConfig::sharedInstance().valueForKey(StoredUserInfo::kKey);
    if (!stored || !stored->asDictionary()) return;
    platform::Dictionary record = *stored->asDictionary();
    std::optional<std::string> uid;
    if (auto v = platform::find(record, "uid"); v && v->asString()) uid = StoredUserInfo::decodeUid(*v->asString());
    if (uid) {
        record["uid"] = *uid;
    } else {
        record.erase("uid");  // undecodable: restored without a uid, so signed out
    }
    setUserInfoWithAttributes(record);
}

void UserModel::reloadUserInfo(const platform::Dictionary& params, ReloadBlock block) {
    // Locked once here so that the completion keeps the user alive; when self is null, a
    // successful reply is not applied.
    std::shared_ptr<UserModel> self = weak_from_this().lock();
    // Shared so that both the success and the failure lambda reach the same callback; an empty
    // callback is skipped.
    auto done = std::make_shared<ReloadBlock>(std::move(block));
    APIClient::sharedClient().GET(
        kUserInfoPath, params,
        [self, done](const platform::RequestOperation&, const nlohmann::json& json) {
            ApiReply reply(json);
            std::vector<std::shared_ptr<UserModel>> list;
            std::optional<platform::Error> error;
            // Success needs status 200 and a data object. The list then carries the one updated
            // user; otherwise it is empty and the error comes from the reply.
            if (reply.status() == 200 && reply.dataObject() && self) {
                self->setUserInfoWithAttributes(attributesFromJSON(*reply.dataObject()));
                list.push_back(self);
            } else {
                // 209: the server holds no session for us.
                if (reply.status() == 209) sharedUser().userLoginOut();
                error = reply.error();
            }
            if (*done) (*done)(std::move(list), std::move(error));
            // Posted after every answered request, including failed ones; transport failures below
            // only call back, with an empty list.
            postLoginStateChanged();
        },
        [done](const platform::RequestOperation&, const platform::Error& error) {
            if (*done) (*done)({}, error);
        });
}

void UserModel::userLoginOut() {
    // Fields and stored records are cleared first, so observers notified below already see a
    // signed-out user, whatever the server request does.
    setUid({});
    setNickname({});
    setAvatar({});
    setCredits({});
    setCheckin({});

    auto& config = AppConfig::sharedInstance();
    for (const char* key : {StoredUserInfo::kKey, "sessionCookies", kWeiboInfoKey, kTencentInfoKey, kWeChatInfoKey}) {
        config.setValue(std::nullopt, key);
    }

    // The server ends the session only if "loginOut" carries its cookies,
    // which are deleted below before the request leaves.
    auto& client = APIClient::sharedClient();
    std::string session = cookieHeader(platform::CookieStore::shared().cookiesForUrl(client.urlFor(kLoginOutPath)));
    deleteSessionCookies();

    postLoginStateChanged();

    platform::Dictionary params;
    // Parameters come only from addArgs. The GET of the base HttpClient that takes headers carries
    // the captured Cookie header, and its reply and errors are ignored.
    client.addArgs(params);
    platform::HttpHeaders headers;
    if (!session.empty()) headers["Cookie"] = session;
    static_cast<platform::HttpClient&>(client).GET(
        kLoginOutPath, params, headers, [](const platform::RequestOperation&, const nlohmann::json&) {},
        [](const platform::RequestOperation&, const platform::Error&) {});
}

void UserModel::deleteSessionCookies() {
    auto& store = platform::CookieStore::shared();
    const std::string domain = ProductWebDomain::current();
    // Gathers the cookies sent to the domain's http address, every stored cookie whose domain
    // matches the domain or a subdomain of it, and the cookies sent to the two service sites.
    std::vector<platform::CookieStore::Cookie> doomed = store.cookiesForUrl("http://" + domain);
    for (auto& c : store.cookies()) {
        if (ProductWebDomain::cookieDomainMatches(c.domain, domain)) doomed.push_back(c);
    }
    for (const char* site : {kWeiboWebSite, kQQWebSite}) {
        auto more = store.cookiesForUrl(std::string("http://") + site);
        doomed.insert(doomed.end(), more.begin(), more.end());
    }
    for (auto& c : doomed) store.deleteCookie(c);
    store.persist();
}

void UserModel::saveWeiboInfoPlist(const AuthInfoRecord& record) {
    // Each authorization record is stored as its dictionary under its own key; userLoginOut clears
    // all three.
    AppConfig::sharedInstance().setValue(platform::Value(record.toDictionary()), kWeiboInfoKey);
}
void UserModel::saveTencentInfoPlist(const AuthInfoRecord& record) {
    AppConfig::sharedInstance().setValue(platform::Value(record.toDictionary()), kTencentInfoKey);
}
void UserModel::saveWeChatInfoPlist(const AuthInfoRecord& record) {
    AppConfig::sharedInstance().setValue(platform::Value(record.toDictionary()), kWeChatInfoKey);
}
void UserModel::removeWeiboInfoPlist() { AppConfig::sharedInstance().setValue(std::nullopt, kWeiboInfoKey); }
std::optional<platform::Value> UserModel::readWeiboInfoPlist() {
    return AppConfig::sharedInstance().valueForKey(kWeiboInfoKey);
}
std::optional<platform::Value> UserModel::readTencentInfoPlist() {
    return AppConfig::sharedInstance().valueForKey(kTencentInfoKey);
}
std::optional<platform::Value> UserModel::readWeChatInfoPlist() {
    return AppConfig::sharedInstance().valueForKey(kWeChatInfoKey);
}

void UserModel::bindBaiduPush(const platform::Dictionary& binding) {
    platform::Dictionary params = binding;
    const UserModel& user = sharedUser();
    // The uid is added only for a signed-in user; the reply and any error are ignored.
    if (user.isSignedIn()) params["uid"] = user.uid();
    APIClient::sharedClient().POST(
        kPushBindPath, params, [](const platform::RequestOperation&, const nlohmann::json&) {},
        [](const platform::RequestOperation&, const platform::Error&) {});
}
