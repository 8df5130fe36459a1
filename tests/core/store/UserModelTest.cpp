/*
 * Tests the shared signed-in user together with StoredUserInfo, which keeps the user's fields in
 * AppConfig under one key, with the uid encoded. A ScriptedOrigin serves the API base URL: GET
 * userInfo returns whatever userInfoReply holds, and every other request gets a status-200 reply.
 * The fixture counts login-state notifications and filters the recorded requests by their "a"
 * parameter. Tests set attributes, relaunch by resetting shared state, and then check what is
 * stored, restored, posted and sent on reload, sign-out and push binding.
 */
#include "core/store/UserModel.hpp"

#include <gtest/gtest.h>

#include "core/store/AppConfig.hpp"
#include "core/store/StoredUserInfo.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::Value;
using testsupport::RecordedRequest;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {

// The config keys that sign-out must delete, checked both while the notification is posted and
// afterwards.
const char* const kSignOutKeys[] = {"marvekUserInfoData", "sessionCookies", "sinaWeiboInfo", "tencentInfo",
                                    "wechatInfo"};

// A full attribute set. Since uid and avatar are present, restoring it signs in, and uid "1234" is
// stored as "MTIzNA!@#!@#".
platform::Dictionary signedInAttributes() {
    return {{"uid", Value("1234")},       {"nickname", Value("球迷")}, {"level", Value("1")},
            {"avatar", Value("http://a/1.png")}, {"credits", Value("10")}, {"checkin", Value("0")}};
}

// The value is "v-" plus the name, so a Cookie header shows exactly which cookie was sent.
platform::CookieStore::Cookie cookie(std::string name, std::string domain, std::string path = "/") {
    platform::CookieStore::Cookie c;
    c.name = std::move(name);
    c.value = "v-" + c.name;
    c.domain = std::move(domain);
    c.path = std::move(path);
    return c;
}

class UserModelTest : public testsupport::AppHomeTest {
protected:
    // Points the API at the origin. The GET handler returns userInfoReply for action userInfo and
    // a plain status reply otherwise; every POST gets a status-200 reply with empty data.
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        origin.on("GET", "/index.php", [this](const RecordedRequest& r) {
            if (r.param("a") == "userInfo") return ScriptedResponse::json(userInfoReply);
            return ScriptedResponse::json(R"({"status":"200","data":""})");
        });
        origin.on("POST", "/index.php", ScriptedResponse::json(R"({"status":200,"data":""})"));
    }

    // Returns nothing when the key is absent or holds something other than a dictionary.
    std::optional<platform::Dictionary> stored() {
        auto v = AppConfig::sharedInstance().valueForKey(StoredUserInfo::kKey);
        if (!v || !v->asDictionary()) return std::nullopt;
        return *v->asDictionary();
    }
    void relaunch() { platform::shared::resetAll(); }
    // Also waits for the activity count to fall back to zero, so each request's completion has run
    // before the checks.
    void waitForRequests(std::size_t n) {
        waitFor([&] {
            return origin.requestCount() >= n && platform::NetworkActivityIndicator::shared().activityCount() == 0;
        });
    }
    // Counts since the notification center was last reset.
    std::size_t posted() {
        return platform::NotificationCenter::defaultCenter().countPosted(UserModel::kLoginStateNotification);
    }
    // Keeps the recorded requests whose "a" parameter equals action, in arrival order.
    std::vector<RecordedRequest> actionRequests(const std::string& action) {
        std::vector<RecordedRequest> out;
        for (auto& r : origin.requests()) {
            if (r.param("a") == action) out.push_back(r);
        }
        return out;
    }

    ScriptedOrigin origin;
    std::string userInfoReply;
};

// Base64 in which each pad is written as !@#: 5 bytes need one pad, 4 bytes need two and 3 bytes
// need none. Non-ASCII text is encoded as its UTF-8 bytes, and empty stays empty.
TEST(StoredUserInfoUid, EncodesBase64WithEveryPadMarkedAndDecodesBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"12345", "MTIzNDU!@#"}, {"1234", "MTIzNA!@#!@#"}, {"123", "MTIz"}, {"用户", "55So5oi3"}, {"", ""}};
    for (auto [uid, encoded] : cases) {
        EXPECT_EQ(StoredUserInfo::encodeUid(uid), encoded) << uid;
        EXPECT_EQ(StoredUserInfo::decodeUid(encoded), std::optional<std::string>(uid)) << encoded;
    }
}

TEST(StoredUserInfoUid, TextThatIsNotSuchBase64OrNotUtf8DecodesToNothing) {
    // Rejected: missing pads, a marker in the middle, spaces, characters outside the alphabet, and
    // decoded bytes that are not UTF-8.
    for (const char* bad : {"MTIzNA", "MT!@#zNA", " MTIz", "M T I z", "????", "/w!@#!@#", "wCA!@#"}) {
        EXPECT_EQ(StoredUserInfo::decodeUid(bad), std::nullopt) << bad;
    }
}

TEST_F(UserModelTest, SettingTheUserStoresItAndARelaunchRestoresItSignedIn) {
    auto& user = UserModel::sharedUser();
    user.setUserInfoWithAttributes(signedInAttributes());
    auto record = stored();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["uid"], Value("MTIzNA!@#!@#"));
    EXPECT_EQ((*record)["nickname"], Value("球迷"));
    // Exactly the six given attributes are stored, nothing more.
    EXPECT_EQ(record->size(), 6u);

    relaunch();
    auto& restored = UserModel::sharedUser();
    // The relaunch alone does not restore; readUserInfoFromPlist must be called.
    EXPECT_FALSE(Tools::isLogin()) << "a new process starts signed out until start-up restores";
    restored.readUserInfoFromPlist();
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(restored.uid(), "1234");
    EXPECT_EQ(restored.avatar(), "http://a/1.png");
    EXPECT_TRUE(restored.isVip());
    // Restoring writes the record back, and it comes out identical.
    EXPECT_EQ(stored(), record) << "the record is written again unchanged";
}

// The stored uid here is already encoded. Without an avatar the other fields restore, but the user
// stays signed out.
TEST_F(UserModelTest, RestoredRecordsWithoutAvatarOrWithABadUidAreSignedOut) {
    auto attributes = signedInAttributes();
    attributes.erase("avatar");
    attributes["uid"] = Value("MTIzNA!@#!@#");
    AppConfig::sharedInstance().setValue(Value(attributes), StoredUserInfo::kKey);
    auto& user = UserModel::sharedUser();
    user.readUserInfoFromPlist();
    EXPECT_FALSE(Tools::isLogin());
    EXPECT_EQ(user.uid(), "1234");
    EXPECT_EQ(user.nickname(), "球迷");
    EXPECT_FALSE(stored()->count("avatar"));

    // A uid that fails to decode is dropped from the user and from the store, while the rest
    // restore.
    attributes = signedInAttributes();
    attributes["uid"] = Value("/w!@#!@#");  // one byte 0xFF: not UTF-8
    AppConfig::sharedInstance().setValue(Value(attributes), StoredUserInfo::kKey);
    user.readUserInfoFromPlist();
    EXPECT_FALSE(Tools::isLogin());
    EXPECT_EQ(user.uid(), "");
    EXPECT_EQ(user.avatar(), "http://a/1.png") << "the other fields restore all the same";
    EXPECT_FALSE(stored()->count("uid"));
}

// With nothing stored, restoring and setting nullopt leave the key unset.
TEST_F(UserModelTest, NothingStoredRestoresNothingAndWritesNothing) {
    UserModel::sharedUser().readUserInfoFromPlist();
    UserModel::sharedUser().setUserInfoWithAttributes(std::nullopt);
    EXPECT_FALSE(Tools::isLogin());
    EXPECT_FALSE(AppConfig::sharedInstance().valueForKey(StoredUserInfo::kKey));
}

// Setting attributes without checkin clears that field and removes its stored key instead of
// storing an empty value.
TEST_F(UserModelTest, AbsentKeysClearTheirFieldsAndLeaveNoStoredKey) {
    auto& user = UserModel::sharedUser();
    user.setUserInfoWithAttributes(signedInAttributes());
    auto attributes = signedInAttributes();
    attributes.erase("checkin");
    user.setUserInfoWithAttributes(attributes);
    EXPECT_EQ(user.checkin(), "");
    EXPECT_FALSE(stored()->count("checkin"));
    EXPECT_TRUE(stored()->count("credits"));
}

// Numbers become text (12345 gives "12345", 1.5 gives "1.5"), while null and booleans give empty
// fields. Input that is not an object gives nothing.
TEST_F(UserModelTest, ServerValuesOfTheWrongKindAreConvertedOrLeftOut) {
    auto attributes = UserModel::attributesFromJSON(nlohmann::json::parse(
        R"({"uid":12345,"nickname":"n","level":1.5,"avatar":"a","credits":null,"checkin":true,"extra":[1]})"));
    ASSERT_TRUE(attributes);
    auto& user = UserModel::sharedUser();
    user.setUserInfoWithAttributes(attributes);
    EXPECT_EQ(user.uid(), "12345");
    EXPECT_EQ(user.level(), "1.5");
    EXPECT_EQ(user.credits(), "");
    EXPECT_EQ(user.checkin(), "") << "a boolean is no text";
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_FALSE(UserModel::attributesFromJSON(nlohmann::json::array()));
    EXPECT_FALSE(UserModel::attributesFromJSON(nlohmann::json("text")));
}

// One reload scenario: the reply text, whether the user is replaced or signed out, the expected
// error, and how many notifications are posted.
struct ReloadCase {
    const char* name;
    std::string reply;  // empty: the server is gone
    bool updated;
    bool signedOut;
    std::optional<long> errorCode;
    std::string errorText;
    std::size_t notifications;
};

// A 209 status signs out, which adds a second notification and a loginOut request. Any other
// non-object reply becomes an API error and leaves the user as it was.
TEST_F(UserModelTest, ReloadFollowsTheReplyStatus) {
    const ReloadCase cases[] = {
        {"200", R"({"status":200,"data":{"uid":"77","nickname":"new","level":"0","avatar":"b","credits":"3"}})",
         true, false, std::nullopt, "", 1},
        {"209", R"({"status":"209","data":"未登录"})", false, true, 209, "未登录", 2},
        {"201", R"({"status":201,"data":"出错了"})", false, false, 201, "出错了", 1},
        {"200 without an object", R"({"status":200,"data":"ok"})", false, false, 200, "ok", 1},
        {"transport failure", "", false, false, -1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh shared state and zero notifications, with one sign-out key
        // set so that its removal can be checked.
        relaunch();
        platform::NotificationCenter::defaultCenter().reset();
        auto& user = UserModel::sharedUser();
        user.setUserInfoWithAttributes(signedInAttributes());
        AppConfig::sharedInstance().setValue(Value("x"), "tencentInfo");
        userInfoReply = c.reply;
        // A port with no listener makes the request fail before any reply, so nothing is posted.
        if (c.reply.empty()) env().apiBaseUrl = "http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/";
        origin.clearRequests();

        bool called = false;
        std::vector<std::shared_ptr<UserModel>> list;
        std::optional<platform::Error> error;
        user.reloadUserInfo({}, [&](auto l, auto e) {
            called = true;
            list = std::move(l);
            error = std::move(e);
        });
        waitFor([&] { return called; });
        // On sign-out the loginOut request follows the userInfo request, so two must arrive.
        if (c.signedOut) waitForRequests(2);

        EXPECT_EQ(posted(), c.notifications);
        if (c.updated) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].get(), &user);
            EXPECT_FALSE(error);
            EXPECT_EQ(user.uid(), "77");
            EXPECT_EQ(StoredUserInfo::decodeUid(*(*stored())["uid"].asString()), "77");
        } else {
            EXPECT_TRUE(list.empty());
            ASSERT_TRUE(error);
            // The code -1 marks the transport case, whose error is only required to exist.
            if (*c.errorCode >= 0) {
                EXPECT_EQ(error->domain, "ApiErrorDomain");
                EXPECT_EQ(error->code, *c.errorCode);
                EXPECT_EQ(error->description, c.errorText);
            }
            EXPECT_EQ(Tools::isLogin(), !c.signedOut);
            if (!c.signedOut) {
                EXPECT_EQ(user.uid(), "1234") << "the user is left as it was";
            }
        }
        EXPECT_EQ(AppConfig::sharedInstance().valueForKey("tencentInfo").has_value(), !c.signedOut);
        EXPECT_EQ(actionRequests("loginOut").size(), c.signedOut ? 1u : 0u);
        // Restores the origin address for the next case.
        env().apiBaseUrl = origin.baseUrl();
    }
}

TEST_F(UserModelTest, ReloadWithoutACompletionStillUpdatesAndPosts) {
    userInfoReply = R"({"status":200,"data":{"uid":"5","nickname":"n","level":"2","avatar":"a","credits":"0"}})";
    // A null completion must not stop the user update or the notification.
    UserModel::sharedUser().reloadUserInfo({}, nullptr);
    waitFor([&] { return posted() == 1; });
    EXPECT_EQ(UserModel::sharedUser().uid(), "5");
}

// Sign-out empties every field except level, which becomes "1". It deletes all five keys and every
// cookie except the one for example.org, posts once, and sends loginOut.
TEST_F(UserModelTest, SignOutClearsAllButLevelRemovesKeysAndCookiesAndEndsTheServerSession) {
    auto& user = UserModel::sharedUser();
    user.setUserInfoWithAttributes(signedInAttributes());
    auto& config = AppConfig::sharedInstance();
    config.setValue(Value(platform::Data{1, 2}), "sessionCookies");
    UserModel::saveWeiboInfoPlist({"w1", "token", platform::Date{2e9}});
    UserModel::saveTencentInfoPlist({"q1", "token", platform::Date{2e9}});
    UserModel::saveWeChatInfoPlist({"c1", "token", platform::Date{2e9}});
    EXPECT_EQ((*UserModel::readWeiboInfoPlist()->asDictionary())["uid"], Value("w1"));

    auto& jar = platform::CookieStore::shared();
    jar.setCookie(cookie("PHPSESSID", "127.0.0.1"));
    jar.setCookie(cookie("deep", "127.0.0.1", "/account"));  // not sent to the root address
    jar.setCookie(cookie("weibo", ".weibo.com"));
    jar.setCookie(cookie("qq", "qq.com"));
    jar.setCookie(cookie("other", "example.org"));

    std::vector<std::string> orderOnPost;
    // The observer records any key or extra cookie still present when the notification is posted,
    // so an empty list proves the order.
    platform::NotificationCenter::defaultCenter().addObserver(UserModel::kLoginStateNotification, [&](auto&) {
        for (const char* key : kSignOutKeys) {
            if (config.valueForKey(key)) orderOnPost.push_back(key);
        }
        if (jar.cookies().size() != 1) orderOnPost.push_back("cookies");
    });

    user.userLoginOut();
    EXPECT_TRUE(orderOnPost.empty()) << "keys and cookies are gone before the notification";
    EXPECT_EQ(user.uid(), "");
    EXPECT_EQ(user.nickname(), "");
    EXPECT_EQ(user.avatar(), "");
    EXPECT_EQ(user.credits(), "");
    EXPECT_EQ(user.checkin(), "");
    EXPECT_EQ(user.level(), "1");
    EXPECT_FALSE(Tools::isLogin());
    for (const char* key : kSignOutKeys) EXPECT_FALSE(config.valueForKey(key)) << key;
    auto left = jar.cookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "other");
    EXPECT_EQ(posted(), 1u);

    waitForRequests(1);
    auto loginOut = actionRequests("loginOut");
    ASSERT_EQ(loginOut.size(), 1u);
    // The loginOut request carries the session cookie as it was before deletion; the /account
    // cookie does not match the root path.
    EXPECT_EQ(loginOut[0].header("Cookie"), "PHPSESSID=v-PHPSESSID") << "the session it had, though deleted since";
    EXPECT_FALSE(loginOut[0].param("version").empty());
}

// With no user signed in, the keys still go and the notification and request still happen, with an
// empty Cookie header.
TEST_F(UserModelTest, SignOutWithNobodySignedInStillDoesEverything) {
    AppConfig::sharedInstance().setValue(Value("x"), "wechatInfo");
    UserModel::sharedUser().userLoginOut();
    EXPECT_FALSE(AppConfig::sharedInstance().valueForKey("wechatInfo"));
    EXPECT_EQ(posted(), 1u);
    waitForRequests(1);
    auto loginOut = actionRequests("loginOut");
    ASSERT_EQ(loginOut.size(), 1u);
    EXPECT_EQ(loginOut[0].header("Cookie"), "");
}

TEST_F(UserModelTest, SignOutCookiesStayGoneAfterARelaunch) {
    platform::CookieStore::shared().setCookie(cookie("PHPSESSID", "127.0.0.1"));
    // Persisting first puts the cookie on disk, so the relaunch would bring it back if sign-out
    // had not removed it there too.
    platform::CookieStore::shared().persist();
    UserModel::sharedUser().userLoginOut();
    waitForRequests(1);
    relaunch();
    EXPECT_TRUE(platform::CookieStore::shared().cookiesForUrl(origin.baseUrl()).empty());
}

// Before sign-in the report has seven parameters: c, a, the four binding keys and version. After
// sign-in it adds uid as plain "1234", not encoded.
TEST_F(UserModelTest, PushBindingReportAddsThePlainUidOnlyWhileSignedIn) {
    const platform::Dictionary binding{{"app_id", Value("a")}, {"channel_id", Value("c")},
                                       {"user_id", Value("u")}, {"platform", Value("iOS")}};
    UserModel::bindBaiduPush(binding);
    waitForRequests(1);
    UserModel::sharedUser().setUserInfoWithAttributes(signedInAttributes());
    UserModel::bindBaiduPush(binding);
    waitForRequests(2);

    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.param("c"), "zvno");
        EXPECT_EQ(r.param("a"), "baiduPushBind");
        EXPECT_EQ(r.param("channel_id"), "c");
        EXPECT_EQ(r.param("platform"), "iOS");
    }
    EXPECT_EQ(requests[0].params.count("uid"), 0u);
    EXPECT_EQ(requests[0].params.size(), 7u) << "c, a, the four keys and version";
    EXPECT_EQ(requests[1].param("uid"), "1234");
}

// The expiration date is stored as a date value, and after removal the read gives nothing.
TEST_F(UserModelTest, WeiboAuthorisationIsStoredAndRemoved) {
    UserModel::saveWeiboInfoPlist({"w1", "token", platform::Date{2e9}});
    auto v = AppConfig::sharedInstance().valueForKey("sinaWeiboInfo");
    ASSERT_TRUE(v && v->asDictionary());
    EXPECT_EQ((*v->asDictionary())["expirationDate"], Value(platform::Date{2e9}));
    UserModel::removeWeiboInfoPlist();
    EXPECT_FALSE(UserModel::readWeiboInfoPlist());
}

}  // namespace
