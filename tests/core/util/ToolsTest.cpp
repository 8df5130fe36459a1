/*
 * Checks the Tools helpers against shared singletons: auto-play from two AppConfig keys and
 * Reachability, video cache paths tied to DatabaseManager records, and sign-in on UserModel. It
 * also covers UTF-16 byte counts, JSON text, date formatting in a fixed zone, and toasts timed on
 * the main RunLoop's clock. Other tests cover screens built from the main storyboard, cookie
 * saving limited to ProductWebDomain, and the watch-later request with its toast and notification.
 * Most tests use AppHomeTest, while the date cases use ToolsDateTest, which sets TZ and puts it
 * back. Storyboard scenes a test registers are unregistered within that test.
 */
#include "core/util/Tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/store/ProductWebDomain.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/Reachability.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::Reachability;
using platform::Value;
using platform::ui::Toast;
using testsupport::RecordedRequest;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;
namespace fs = std::filesystem;

namespace {

class ToolsTest : public testsupport::AppHomeTest {};

// One row per settings combination. play is the expected answer, and probed says whether exactly
// one reachability probe is expected for that row.
struct AutoPlayCase {
    std::optional<bool> automaticPlay;  // none: absent from the settings
    std::optional<bool> onlyWifi;
    Reachability::Status network;
    bool play;
    bool probed;
};

// Going by the rows, a missing key acts as false, and the network is probed only when both keys
// are true. In that case only ReachableViaWiFi plays.
TEST_F(ToolsTest, AutomaticPlayAsksTheNetworkOnlyWhenBothSettingsRequireIt) {
    const AutoPlayCase cases[] = {
        {std::nullopt, true, Reachability::ReachableViaWiFi, false, false},
        {false, true, Reachability::ReachableViaWiFi, false, false},
        {true, false, Reachability::NotReachable, true, false},
        {true, std::nullopt, Reachability::NotReachable, true, false},
        {true, true, Reachability::ReachableViaWiFi, true, true},
        {true, true, Reachability::ReachableViaWWAN, false, true},
        {true, true, Reachability::NotReachable, false, true},
    };
    auto& config = AppConfig::sharedInstance();
    for (const auto& c : cases) {
        // An absent setting prints as -1, so a failure names its row.
        SCOPED_TRACE(testing::Message() << "AutomaticPlay " << (c.automaticPlay ? int(*c.automaticPlay) : -1)
                                        << " OnlyPlayWithWifi " << (c.onlyWifi ? int(*c.onlyWifi) : -1)
                                        << " network " << c.network);
        config.setValue(c.automaticPlay ? std::optional<Value>(*c.automaticPlay) : std::nullopt, "AutomaticPlay");
        config.setValue(c.onlyWifi ? std::optional<Value>(*c.onlyWifi) : std::nullopt, "OnlyPlayWithWifi");
        auto& reachability = Reachability::shared();
        reachability.setStatus(c.network);
        // The probe count is compared as a difference because Reachability is shared, and earlier
        // rows have already added to it.
        auto before = reachability.probeCount();
        EXPECT_EQ(Tools::shouldAutoPlay(), c.play);
        EXPECT_EQ(reachability.probeCount() - before, c.probed ? 1u : 0u);
    }
    // The last probe made in the loop went to Tools::kProbeHost.
    EXPECT_EQ(Reachability::shared().probedHosts().back(), Tools::kProbeHost);
}

TEST_F(ToolsTest, NetworkStatusWithoutATestAnswerComesFromTheMachine) {
    // Nothing sets a status here, so the result must equal what Reachability reads from the
    // machine's interfaces, within the range 0 to 2.
    auto status = Tools::getNetworkStatus();
    EXPECT_EQ(status, Reachability::statusFromInterfaces());
    EXPECT_GE(status, 0);
    EXPECT_LE(status, 2);
}

TEST_F(ToolsTest, CachePathIsTheMd5OfTheIdWithMp4OnlyForSingleFileRecords) {
    // The fixed folder name expected for id "42". Video is removed first, so the call itself must
    // create the folder.
    const std::string expected = (env().caches() / "Video" / "a1d0c6e83f027327d8461063f4ac58a6").string();
    fs::remove_all(env().caches() / "Video");
    platform::Error error;
    EXPECT_EQ(Tools::getPathOfVideoCacheWithVideoId("42", &error), expected);
    EXPECT_TRUE(fs::is_directory(env().caches() / "Video"));
    EXPECT_TRUE(error.domain.empty());
    EXPECT_FALSE(Tools::isVideoExist("42"));

    // A single-file record for the id adds ".mp4" to the same path.
    DownloadModel record;
    record.setVideo_id("42");
    record.setType(DownloadTypeFile);
    ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
    EXPECT_EQ(Tools::getPathOfVideoCacheWithVideoId("42"), expected + ".mp4");

    // HLS and no-extension records keep the bare path. The record for "7" is deleted before each
    // insert, so only the current type is stored.
    for (std::int32_t type : {DownloadTypeHLS, DownloadTypeFileNoExtension}) {
        record.setVideo_id("7");
        record.setType(type);
        DatabaseManager::sharedDatabaseManager().deleteDataForVideoId("7");
        ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
        EXPECT_FALSE(Tools::getPathOfVideoCacheWithVideoId("7").ends_with(".mp4")) << type;
    }

    // A directory at the ".mp4" path is enough for isVideoExist, so it accepts any entry at the
    // record's path.
    fs::create_directories(expected + ".mp4");
    EXPECT_TRUE(Tools::isVideoExist("42"));
}

TEST_F(ToolsTest, CachePathReportsAFolderThatCannotBeMade) {
    fs::remove_all(env().caches() / "Video");
    // A plain file named Video blocks the folder. The error is filled in, yet the path is still
    // returned and the video does not count as existing.
    std::ofstream(env().caches() / "Video") << "a file in the way";
    platform::Error error;
    auto path = Tools::getPathOfVideoCacheWithVideoId("42", &error);
    EXPECT_FALSE(error.domain.empty());
    EXPECT_TRUE(path.ends_with("/Video/a1d0c6e83f027327d8461063f4ac58a6"));
    EXPECT_FALSE(Tools::isVideoExist("42"));
}

TEST_F(ToolsTest, SignedInNeedsUidNicknameAndAvatar) {
    auto& user = Tools::user();
    EXPECT_EQ(&user, &UserModel::sharedUser());
    // Uid and nickname alone are not enough; adding the avatar completes the sign-in.
    user.setUid("1");
    user.setNickname("n");
    EXPECT_FALSE(Tools::isLogin());
    user.setAvatar("a");
    EXPECT_TRUE(Tools::isLogin());
}

// Each UTF-16 code unit adds one per non-zero byte. "abc" is 3 units of one non-zero byte each,
// giving 3, and U+4E2D and U+6587 have two non-zero bytes each, giving 4. U+4E00 has a zero low
// byte, giving 1, and the pair D83D DE01 gives 4. "a" plus 0xFF, read as U+FFFD with two non-zero
// bytes, gives 1 + 2 = 3.
TEST(ToolsConvertToInt, CountsNonZeroBytesOfUtf16CodeUnits) {
    EXPECT_EQ(Tools::convertToInt("abc"), 3);
    EXPECT_EQ(Tools::convertToInt("\u4E2D\u6587"), 4);
    EXPECT_EQ(Tools::convertToInt("\u4E00"), 1) << "its low byte is zero";
    EXPECT_EQ(Tools::convertToInt(""), 0);
    EXPECT_EQ(Tools::convertToInt("\U0001F601"), 4) << "a surrogate pair: D83D DE01";
    EXPECT_EQ(Tools::convertToInt("a\xFF"), 3) << "a broken byte counts as U+FFFD";
}

// Only an object or an array yields text. A bare string gives nothing, and so does a value holding
// invalid UTF-8. The text is pretty-printed and parses back equal.
TEST(ToolsJsonText, WritesObjectsAndArraysOnly) {
    auto object = nlohmann::json::parse(R"({"a":[1,2],"b":"中"})");
    auto text = Tools::dictionaryOrArrayToJsonString(object);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find('\n'), std::string::npos) << "pretty-printed";
    EXPECT_EQ(nlohmann::json::parse(*text), object);
    EXPECT_TRUE(Tools::dictionaryOrArrayToJsonString(nlohmann::json::array()));
    EXPECT_FALSE(Tools::dictionaryOrArrayToJsonString(nlohmann::json("text")));
    EXPECT_FALSE(Tools::dictionaryOrArrayToJsonString(nlohmann::json::object({{"bad", "\xFF"}})));
}

// Sets TZ for the whole process and calls tzset, so local-time formatting runs in UTC+8. TearDown
// restores the earlier TZ, or unsets it when saved_ is empty, so later tests are not left in this
// zone.
class ToolsDateTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "CST-8", 1);  // the device's zone: UTC+8
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(ToolsDateTest, FormatsTheAppsPatternsInZhCnInTheDevicesZone) {
    // Patterns use Unicode date-pattern letters: yyyy is the calendar year and YYYY the week-based
    // year, EEEE and EEE the full and short weekday, a the half-day mark, and SSS milliseconds.
    // Quoted text is literal, with '' for a single quote. Times are seconds since the epoch given
    // as text: ".25" gives 250 milliseconds, "0" shows 08:00 in UTC+8, and an unparsable time
    // reads as 0.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"1718000000", "yyyy-MM-dd", "2024-06-10"},
        {"1718000000", "HH:mm", "14:13"},
        {"1718000000", "yyyy/MM/dd HH:mm", "2024/06/10 14:13"},
        {"1718000000", "M月d日 EEEE", "6月10日 星期一"},
        {"1717934400", "MM月dd日 EEEE", "06月09日 星期日"},
        {"1717934400", "EEE a h:mm:ss", "周日 下午 8:00:00"},
        {"1718000000.25", "HH:mm:ss.SSS", "14:13:20.250"},
        {"1718000000", "'at' HH 'o''clock'", "at 14 o'clock"},
        {"1703984700", "YYYY-MM-dd", "2024-12-31"},  // Sunday 31 Dec 2023: its week holds 1 January
        {"1703951999", "YYYY-MM-dd", "2023-12-30"},
        {"1704038400", "yy MMMM D", "24 一月 1"},
        {"0", "yyyy-MM-dd HH:mm", "1970-01-01 08:00"},
        {"garbage", "yyyy", "1970"},
    };
    for (auto [time, pattern, expected] : cases) {
        EXPECT_EQ(Tools::formatterDate(time, pattern), expected) << time << " " << pattern;
    }
}

TEST_F(ToolsTest, TodayInShanghaiIgnoresTheDevicesZone) {
    // The manual clock fixes "now" at this second; advance then moves it one second on, into the
    // next day in Shanghai.
    platform::RunLoop::main().useManualClock(1703951999);  // 23:59:59 on a Saturday in Shanghai
    EXPECT_EQ(Tools::todayZoneSH(), "2023-12-30");
    platform::RunLoop::main().advance(1);
    // The formatter uses YYYY, the week-based year. The new day's week already holds the next
    // year's first day, so the year number moves on while the month and day do not.
    EXPECT_EQ(Tools::todayZoneSH(), "2024-12-31") << "the week year, as the pattern YYYY says";
}

TEST_F(ToolsTest, ToastShowsTextOnlyWhenGivenAndHidesAfterTheDelay) {
    auto view = platform::ui::View::make(platform::ui::Rect{0, 0, 320, 480});
    // Non-empty text gives a Text-mode toast with the message in detailsLabelText, and empty text
    // gives an Indeterminate one. Each call adds its own toast.
    Tools::showHUDView(view, "已保存", 1.0);
    Tools::showHUDView(view, "", 1.7);
    auto toasts = Toast::all();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0]->mode, Toast::Mode::Text);
    EXPECT_EQ(toasts[0]->detailsLabelText, "已保存");
    EXPECT_EQ(toasts[1]->mode, Toast::Mode::Indeterminate);
    EXPECT_EQ(toasts[0]->hostView(), view);
    // At 1.1 s the 1.0 s toast is hidden while the 1.7 s one still shows; one more second hides it
    // too.
    platform::RunLoop::main().advance(1.1);
    EXPECT_FALSE(toasts[0]->isShowing());
    EXPECT_TRUE(toasts[1]->isShowing()) << "an earlier toast does not replace a later one";
    platform::RunLoop::main().advance(1);
    EXPECT_FALSE(toasts[1]->isShowing());
}

// A scene type that is both a ViewController and a VideoDetailPage, so it can be registered under
// the video scene's identifier and returned by the factory.
class FakeVideoPage : public platform::ui::ViewController, public VideoDetailPage {};

TEST_F(ToolsTest, PageFactoryMakesTheRegisteredVideoPageWithItsIds) {
    // The factory copies the three ids onto the page, marks its screen to hide the bottom bar, and
    // builds a new page on every call.
    auto page = Tools::setVideoPlayControllerWithVideoId("42", "", "http://x/p.jpg");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->video_id, "42");
    EXPECT_EQ(page->match_id, "");
    EXPECT_EQ(page->preview_url, "http://x/p.jpg");
    auto screen = page->viewController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed);
    EXPECT_EQ(screen->storyboardIdentifier, "VideoDetailViewController");
    EXPECT_NE(Tools::setVideoPlayControllerWithVideoId("42", "", ""), page) << "a new page each time";

    auto& storyboard = Tools::mainStoryboard();
    // A scene registered under this identifier is what the factory builds. It is removed again
    // right after one call, so later tests get the default.
    storyboard.registerScene("VideoDetailViewController", [] { return std::make_shared<FakeVideoPage>(); });
    auto real = Tools::setVideoPlayControllerWithVideoId("1", "9", "");
    storyboard.unregister("VideoDetailViewController");
    EXPECT_TRUE(std::dynamic_pointer_cast<FakeVideoPage>(real));
    EXPECT_EQ(real->match_id, "9");

    auto nav = platform::ui::NavigationController::withRoot(std::make_shared<platform::ui::ViewController>());
    // The returned screen must be accepted by a navigation push.
    EXPECT_TRUE(nav->pushViewController(real->viewController(), false));
}

TEST_F(ToolsTest, SignInScreenIsPresentedInANavigationStackOfItsOwn) {
    struct SignInScene : platform::ui::ViewController {};
    auto& storyboard = Tools::mainStoryboard();
    auto from = std::make_shared<platform::ui::ViewController>();
    // With no scene under "LoginViewController", the call presents nothing.
    storyboard.unregister("LoginViewController");
    Tools::showLoginViewControllerFromViewController(from);
    EXPECT_FALSE(from->presentedViewController()) << "no scene, nothing to present";

    storyboard.registerScene("LoginViewController", [] { return std::make_shared<SignInScene>(); });
    Tools::showLoginViewControllerFromViewController(from);
    storyboard.unregister("LoginViewController");
    // One second of run-loop time passes before checking, so the presentation has run by then.
    platform::RunLoop::main().advance(1);
    // The sign-in scene arrives wrapped in a new NavigationController as its only screen.
    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(from->presentedViewController());
    ASSERT_TRUE(nav);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController()->storyboardIdentifier, "LoginViewController");
    EXPECT_TRUE(std::dynamic_pointer_cast<SignInScene>(nav->topViewController()));
}

TEST_F(ToolsTest, SavedCookiesAreThoseOfTheProductDomainAndLoadBack) {
    ProductWebDomain::set("example.com");
    auto& jar = platform::CookieStore::shared();
    // Only example.com, its dot form and its subdomains match. notexample.com and
    // example.com.evil.org merely contain the text, and other.org is unrelated.
    for (const char* domain : {"example.com", ".example.com", "www.example.com", "notexample.com",
                               "example.com.evil.org", "other.org"}) {
        platform::CookieStore::Cookie c;
        c.name = std::string("c-") + domain;
        c.value = "v";
        c.domain = domain;
        jar.setCookie(c);
    }
    Tools::saveCookies();
    // Saved as data under "sessionCookies": a property-list array of dictionaries, each carrying
    // the cookie's name.
    auto stored = AppConfig::sharedInstance().valueForKey("sessionCookies");
    ASSERT_TRUE(stored && stored->asData());
    auto list = platform::plist::parse(std::string(stored->asData()->begin(), stored->asData()->end()));
    ASSERT_TRUE(list && list->asArray());
    std::vector<std::string> names;
    for (auto& v : *list->asArray()) names.push_back(platform::find(*v.asDictionary(), "name")->stringValue());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c-.example.com", "c-example.com", "c-www.example.com"}));

    // Emptying the jar and loading back must restore exactly the three saved cookies.
    jar.deleteAll();
    Tools::loadCookies();
    EXPECT_EQ(jar.cookies().size(), 3u);

    // With a domain that no cookie matches, an empty list is still written.
    ProductWebDomain::set("nothing.test");
    Tools::saveCookies();
    EXPECT_TRUE(AppConfig::sharedInstance().valueForKey("sessionCookies")) << "stored also when empty";
}

// hostOf lowercases the host and drops the scheme, user info, port, path and query.
TEST(ProductWebDomainTest, DefaultsToTheApiHost) {
    EXPECT_EQ(ProductWebDomain::hostOf("http://127.0.0.1:8787/"), "127.0.0.1");
    EXPECT_EQ(ProductWebDomain::hostOf("https://user@Api.Example.com/x?y"), "api.example.com");
}

// Points the API at a scripted origin whose POST to /index.php answers with reply, which each test
// sets before calling add.
class WatchLaterTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        origin.on("POST", "/index.php", [this](const RecordedRequest&) { return ScriptedResponse::json(reply); });
    }
    // Calls the tool and waits for a toast or an addSeeLater post beyond the toastsBefore and
    // postedBefore baselines. It then runs the main loop 50 ms more, so a second, later effect is
    // counted too.
    void add(bool showHud) {
        Tools::addSeeLaterVideoWithVideoID("42", view, showHud);
        waitFor([&] { return Toast::all().size() > toastsBefore || addSeeLater() > postedBefore; });
        platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    }
    std::size_t addSeeLater() { return platform::NotificationCenter::defaultCenter().countPosted("addSeeLater"); }

    ScriptedOrigin origin;
    std::string reply;
    std::shared_ptr<platform::ui::View> view = platform::ui::View::make(platform::ui::Rect{0, 0, 320, 480});
    std::size_t toastsBefore = 0;
    std::size_t postedBefore = 0;
};

TEST_F(WatchLaterTest, SuccessToastsWhenAskedAndAlwaysPostsAddSeeLater) {
    // The status given as the text "200" counts as success.
    reply = R"({"status":"200","data":"ok"})";
    add(true);
    ASSERT_EQ(Toast::all().size(), 1u);
    EXPECT_EQ(Toast::latest()->detailsLabelText, Tools::kSeeLaterAddedText);
    EXPECT_EQ(Toast::latest()->hideDelay(), 1.5);
    EXPECT_EQ(addSeeLater(), 1u);
    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("a"), "addWatchLaterVideo");
    EXPECT_EQ(requests[0].param("video_id"), "42");

    // Raised baselines make the second add wait for a new post. With showHud false, no toast is
    // added.
    postedBefore = 1;
    toastsBefore = 1;
    add(false);
    EXPECT_EQ(Toast::all().size(), 1u);
    EXPECT_EQ(addSeeLater(), 2u);
}

TEST_F(WatchLaterTest, OtherStatusesAndFailuresToastTheirMessageAndPostNothing) {
    // A numeric 201 is not success, and the toast shows the reply's data text.
    reply = R"({"status":201,"data":"已经添加过了"})";
    add(true);
    ASSERT_EQ(Toast::all().size(), 1u);
    EXPECT_EQ(Toast::latest()->detailsLabelText, "已经添加过了");
    EXPECT_EQ(Toast::latest()->hideDelay(), 1.5);

    // After resetAll the toast list starts over, as the count of 1 below relies on. The unused
    // port makes the request fail at the transport.
    platform::shared::resetAll();
    env().apiBaseUrl = "http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/";
    add(false);
    ASSERT_EQ(Toast::all().size(), 1u) << "a failure is shown whatever the flag";
    EXPECT_FALSE(Toast::latest()->detailsLabelText.empty());
    EXPECT_EQ(addSeeLater(), 0u);
}

}  // namespace
