#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/RecordMapper.hpp"
#include "core/models/UniversalModel.hpp"
#include "core/store/AuthInfoRecord.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/foundation/Value.hpp"

// The user: the signed-in user of the app (one shared instance), and the
// author record of a comment. As a record built from JSON, every field but
// `checkin` is required; the JSON keys equal the field names (no renaming).
// An empty text is a field without a value.
class UserModel : public UniversalModel, public std::enable_shared_from_this<UserModel> {
    RECORD_PROPERTY(std::string, uid, setUid)
    RECORD_PROPERTY(std::string, nickname, setNickname)
    RECORD_PROPERTY(std::string, level, setLevel)
    RECORD_PROPERTY(std::string, avatar, setAvatar)
    RECORD_PROPERTY(std::string, credits, setCredits)
    RECORD_PROPERTY(std::string, checkin, setCheckin)

    RECORD_BUILDERS(UserModel)

public:
    // Posted, with no sender and no payload, after a sign-out and after every reply of a reload.
    static constexpr const char* kLoginStateNotification = "kNotificationMarvekUserLoginSuccessOrLoginOut";
    static constexpr const char* kWeiboInfoKey = "sinaWeiboInfo";
    static constexpr const char* kTencentInfoKey = "tencentInfo";
    static constexpr const char* kWeChatInfoKey = "wechatInfo";
    // The outside sites whose cookies sign-out also deletes.
    static constexpr const char* kWeiboWebSite = "weibo.com";
    static constexpr const char* kQQWebSite = "qq.com";

    // The reload's completion: the user itself on success, else an empty list and the error.
    using ReloadBlock =
        std::function<void(std::vector<std::shared_ptr<UserModel>> list, std::optional<platform::Error> error)>;

    // The one signed-in user, created empty on first use.
    static UserModel& sharedUser();

    // Signed in while uid, nickname and avatar all have values.
    bool isSignedIn() const { return !uid().empty() && !nickname().empty() && !avatar().empty(); }
    bool isVip() const { return level() == "1"; }

    // Sets the six fields from the keys of the same names (an absent key
    // clears its field) and saves. A text is taken as it is, a number as
    // its decimal text; any other kind counts as absent. None: nothing happens.
    void setUserInfoWithAttributes(const std::optional<platform::Dictionary>& attributes);
    // A server object as attributes: texts stay, numbers become their decimal
    // text, null and other kinds are left out. None unless it is an object.
    static std::optional<platform::Dictionary> attributesFromJSON(const nlohmann::json& object);

    // Writes the fields as "marvekUserInfoData" (see StoredUserInfo).
    void saveToUserInfoPlist();
    // Start-up: restores the user from "marvekUserInfoData", if any, and saves it again.
    void readUserInfoFromPlist();

    // Asks "userInfo": 200 with an object sets the user; 209 signs the shared
    // user out; anything else (also a 200 without an object) leaves the user.
    // The notification follows every reply (twice on 209), not a transport failure.
    void reloadUserInfo(const platform::Dictionary& params, ReloadBlock block);

    // Clears all fields but `level`, removes the stored user, cookies and
    // authorisations, posts the notification and tells the server
    // ("loginOut", carrying the session cookies it had). Never waits for the server.
    void userLoginOut();

    static void saveWeiboInfoPlist(const AuthInfoRecord& record);
    static void saveTencentInfoPlist(const AuthInfoRecord& record);
    static void saveWeChatInfoPlist(const AuthInfoRecord& record);
    static void removeWeiboInfoPlist();
    static std::optional<platform::Value> readWeiboInfoPlist();
    static std::optional<platform::Value> readTencentInfoPlist();
    static std::optional<platform::Value> readWeChatInfoPlist();

    // Reports the push channel's binding ("baiduPushBind"), with the shared
    // user's plain uid added while signed in. The outcome is ignored.
    static void bindBaiduPush(const platform::Dictionary& binding);

private:
    void deleteSessionCookies();
};
