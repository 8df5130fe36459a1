/*
 * Tests the app's start-up against a scripted HTTP origin that answers the store lookup and the
 * index.php actions. The fixture's launch() runs didFinishLaunchingWithOptions and waits until the
 * origin has seen the requests expected for that launch and the network indicator is idle.
 * relaunch() only resets shared state; what the app saved survives, so tests chain launches to
 * compare a first run with later ones. storeChecked carries over between launches in one test so
 * that only the first launch expects the daily store lookup, and salesReply lets a test change the
 * isSaleing reply before the next launch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/AppDelegate.hpp"
#include "core/store/AppConfig.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/net/URLCache.hpp"
#include "platform/services/Analytics.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/store/UserModel.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "core/util/Pigeon.hpp"
#include "core/util/Tools.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::Value;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

class StartupTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        env().storeLookupBaseUrl = origin.baseUrl();
        // Store lookups get one result whose version is 99.0, served as text/javascript rather
        // than as JSON.
        origin.on("GET", "/lookup", ScriptedResponse::text(R"({"resultCount":1,"results":[{"version":"99.0"}]})",
                                                            "text/javascript"));
        // Replies are chosen by the "a" query parameter. isSaleing returns whatever salesReply
        // holds when the request arrives, because the lambda captures this. matchOne returns match
        // 77, which the reminder test opens. Any other action gets a success with empty data.
        origin.on("GET", "/index.php", [this](const testsupport::RecordedRequest& r) {
            if (r.param("a") == "isSaleing") return ScriptedResponse::json(salesReply);
            if (r.param("a") == "matchOne")
                return ScriptedResponse::json(R"({"status":"200","data":{"id":"77","match_status":-1}})");
            return ScriptedResponse::json(R"({"status":"200","data":""})");
        });
    }

    // One launch of the app: start-up, then the replies it asked for.
    void launch() {
        // The count is taken before start-up so the wait is relative to it, even when the origin
        // still holds requests from an earlier launch.
        auto before = origin.requestCount();
        // This has to be computed before the launch, because firstRun() reads hasOpen and the
        // first launch writes it.
        auto expected = expectedRequests();
        AppDelegate::loadMainStoryboard();
        auto delegate = std::make_shared<AppDelegate>();
        EXPECT_TRUE(delegate->didFinishLaunchingWithOptions({}));
        launched = delegate;
        waitFor([&] {
            return origin.requestCount() >= before + expected &&
                   platform::NetworkActivityIndicator::shared().activityCount() == 0;
        });
        // Later launches in the same test expect no further lookup.
        storeChecked = true;
    }
    // The API requests of a launch, and the store lookup on its first day.
    std::size_t expectedRequests() const {
        // Example: the very first launch expects 2 + 1 = 3 requests (loginOut, isSaleing and the
        // store lookup). A relaunch in the same test expects 1 + 0 = 1 (isSaleing only).
        return (firstRun() ? 2 : 1) + (storeChecked ? 0 : 1);
    }
    // The key being absent is what decides this; the value stored under it does not matter.
    bool firstRun() const { return !AppConfig::sharedInstance().valueForKey("hasOpen"); }
    // Nothing is launched here; the caller runs launch() afterwards when it needs one.
    void relaunch() { platform::shared::resetAll(); }

    // Collects the "a" action of every index.php request in the order received, leaving out store
    // lookups.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (auto& r : origin.requests()) {
            if (r.path == "/index.php") out.push_back(r.param("a"));
        }
        return out;
    }

    ScriptedOrigin origin;
    // The default reply "1" leaves isVerify on after the first launch.
    std::string salesReply = R"({"status":"200","data":"1"})";
    std::shared_ptr<AppDelegate> launched;
    bool storeChecked = false;  // the store is looked up once a day
};

TEST_F(StartupTest, FirstLaunchWritesTheFirstRunSettingsSignsOutAndAsksForTheSalesMode) {
    launch();
    auto& config = AppConfig::sharedInstance();
    // hasOpen must be stored as a boolean, not merely as something that reads as true.
    EXPECT_TRUE(config.valueForKey("hasOpen")->isBool());
    EXPECT_TRUE(config.boolForKey("hasOpen"));
    EXPECT_TRUE(config.boolForKey("AutomaticPlay"));
    EXPECT_TRUE(config.boolForKey("OnlyPlayWithWifi"));
    EXPECT_EQ(*config.valueForKey("BPushTag"), Value("Push-able"));
    EXPECT_TRUE(config.boolForKey("isVerify")) << "the server's \"1\" turns it on after the first-run NO";
    auto a = actions();
    EXPECT_NE(std::find(a.begin(), a.end(), "loginOut"), a.end());
    EXPECT_NE(std::find(a.begin(), a.end(), "isSaleing"), a.end());
}

TEST_F(StartupTest, LaterLaunchKeepsTheUsersChoicesAndOnlyAsksForTheSalesMode) {
    launch();
    // The user's choice is changed between launches, and the later launch must not overwrite it.
    AppConfig::sharedInstance().setValue(Value(false), "AutomaticPlay");
    relaunch();
    // Clearing here leaves actions() with only the second launch's requests.
    origin.clearRequests();
    // A reply of "2" has to turn isVerify off.
    salesReply = R"({"status":"200","data":"2"})";
    launch();
    auto& config = AppConfig::sharedInstance();
    EXPECT_FALSE(config.boolForKey("AutomaticPlay"));
    EXPECT_FALSE(config.boolForKey("isVerify"));
    EXPECT_EQ(actions(), std::vector<std::string>{"isSaleing"});
}

TEST_F(StartupTest, SalesModeAnswersOtherThanOneOrTwoLeaveIsVerify) {
    launch();  // "1": YES
    // The cases are a numeric 1 instead of the string "1", the string "3", and an empty object.
    // Each launch in the loop is a later launch, so it expects one request.
    for (const char* reply : {R"({"status":"200","data":1})", R"({"status":"200","data":"3"})", R"({})"}) {
        relaunch();
        salesReply = reply;
        launch();
        EXPECT_TRUE(AppConfig::sharedInstance().boolForKey("isVerify")) << reply;
    }
    relaunch();
    // Nothing listens on this port, so the isSaleing request is refused.
    env().apiBaseUrl = "http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/";
    auto delegate = std::make_shared<AppDelegate>();
    // The delegate is called directly because launch() would wait for a request count that the
    // origin can never reach with this URL.
    delegate->didFinishLaunchingWithOptions({});
    // Until the refused request has been answered, whatever the machine's load.
    ASSERT_GT(platform::NetworkActivityIndicator::shared().activityCount(), 0);
    waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; });
    EXPECT_TRUE(AppConfig::sharedInstance().boolForKey("isVerify")) << "a dead server changes nothing";
}

TEST_F(StartupTest, PlatformPiecesAreSetUpWithTheirValues) {
    launch();
    auto cache = platform::URLCache::shared();
    // The cache is expected to hold 4 MiB in memory and 20 MiB on disk.
    EXPECT_EQ(cache->memoryCapacity, 4u * 1024 * 1024);
    EXPECT_EQ(cache->diskCapacity, 20u * 1024 * 1024);
    EXPECT_TRUE(platform::NetworkActivityIndicator::shared().isEnabled());
    EXPECT_TRUE(platform::Analytics::shared().isStarted());
    EXPECT_TRUE(platform::PushClient::shared().isSetUp());
    // The push client's delegate must be the AppDelegate from this launch.
    EXPECT_EQ(platform::PushClient::shared().delegate(), launched);
    auto& calls = platform::SharingKit::shared().calls();
    std::vector<std::string> methods;
    for (auto& c : calls) methods.push_back(c.method);
    // The calls are checked in their recorded order, and connectSinaWeibo is expected twice.
    EXPECT_EQ(methods, (std::vector<std::string>{"registerApp", "connectSinaWeibo", "connectSinaWeibo",
                                                  "connectQZone", "connectWeChat", "importWeChatClass",
                                                  "importQQClass"}));
    EXPECT_EQ(calls[0].args[0].size(), 12u) << "the sharing key comes from keys.plist";
}

TEST_F(StartupTest, NotificationPermissionFollowsTheSystemVersion) {
    struct Case {
        const char* version;
        bool settingsPath;
    };
    // On 7.1 the legacy types must be 7 and the settings types 0. On 8.0 and 8.1 it is the other
    // way round.
    for (auto c : {Case{"7.1", false}, Case{"8.0", true}, Case{"8.1", true}}) {
        relaunch();
        env().systemVersion = c.version;
        launch();
        auto& remote = platform::RemoteNotifications::shared();
        // One run-loop pass lets registration that was queued on the main loop take place before
        // the checks.
        platform::RunLoop::main().runOnce(0);
        EXPECT_EQ(remote.settingsTypes(), c.settingsPath ? 7 : 0) << c.version;
        EXPECT_EQ(remote.legacyTypes(), c.settingsPath ? 0 : 7) << c.version;
        EXPECT_TRUE(remote.isRegisteredForRemoteNotifications()) << c.version;
    }
}

TEST_F(StartupTest, DatabaseIsOpenWithBothTablesAfterStartUp) {
    launch();
    auto& db = DatabaseManager::sharedDatabaseManager();
    EXPECT_TRUE(db.isUsable());
    EXPECT_TRUE(std::filesystem::exists(env().documents() / "AppInfo.sqlite"));
    // A write followed by a read of a play-progress record shows that the database can be used
    // after start-up.
    db.recordVideoPlayProgressWithVideoId("42", 12.5f);
    EXPECT_TRUE(db.isExistPlayInfoForVideoId("42"));
}

TEST_F(StartupTest, AppliesTheAppWideLook) {
    launch();
    auto& appearance = platform::ui::Appearance::shared();
    auto tint = appearance.navigationBarTintColor.get();
    ASSERT_TRUE(tint);
    // The expected channels are fractions of 255, compared within 1e-6 because they are doubles.
    EXPECT_NEAR(tint->red, 0xef / 255.0, 1e-6);
    EXPECT_NEAR(tint->green, 0x0d / 255.0, 1e-6);
    EXPECT_NEAR(tint->blue, 0.0, 1e-6);
    EXPECT_EQ(appearance.tabBarItemSelectedTitleColor.get(), (platform::ui::Color{1, 0, 0, 1}));
    EXPECT_EQ(appearance.navigationBarTitleColor.get(), platform::ui::Color::white());
    EXPECT_EQ(platform::ui::Application::shared().statusBarStyle.get(), platform::ui::StatusBarStyle::LightContent);
}

TEST_F(StartupTest, FirstLaunchSignsOutARestoredUserAndLaterLaunchesRestoreIt) {
    // Writes a signed-in user into the shared UserModel; the relaunch that follows leaves it in
    // saved state, as if from an earlier install.
    auto storeUser = [] {
        UserModel::sharedUser().setUserInfoWithAttributes(platform::Dictionary{
            {"uid", Value("12345")}, {"nickname", Value("球迷")}, {"avatar", Value("http://127.0.0.1/a.png")},
            {"level", Value("1")}});
    };
    storeUser();  // left over in the settings before the first launch
    relaunch();
    launch();
    // The first run signs this user out, and sends loginOut to the server as well.
    EXPECT_FALSE(UserModel::sharedUser().isSignedIn());
    EXPECT_NE(std::find(actions().begin(), actions().end(), "loginOut"), actions().end());

    storeUser();
    relaunch();
    // This launch is no longer a first run, so the stored user must be restored.
    launch();
    EXPECT_TRUE(UserModel::sharedUser().isSignedIn());
    EXPECT_EQ(UserModel::sharedUser().uid(), "12345");
}

TEST_F(StartupTest, ChecksTheStoreForANewerVersionOnceADay) {
    launch();
    // Waits for the store lookup to end so that the count below includes it.
    waitFor([] { return !Pigeon::sharedInstance().isLookingUp(); });
    auto lookups = origin.requestsTo("/lookup");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].param("id"), "604118297");
    relaunch();
    launch();
    waitFor([] { return !Pigeon::sharedInstance().isLookingUp(); });
    EXPECT_EQ(origin.requestsTo("/lookup").size(), 1u) << "a second launch the same day does not look up";
}

TEST_F(StartupTest, MainStoryboardHoldsTheBrowserAndTheScanner) {
    launch();
    auto& storyboard = Tools::mainStoryboard();
    EXPECT_TRUE(storyboard.instantiateViewController("WebViewController"));
    EXPECT_TRUE(storyboard.instantiateViewController("ScannerViewController"));
}

TEST_F(StartupTest, ResumesDownloadsThatWereRunningOrPausedAndNoOthers) {
    // Each record downloads this 64 KiB body from the origin.
    origin.serveBytes("/media/clip.mp4", std::string(64 * 1024, 'x'));
    auto& db = DatabaseManager::sharedDatabaseManager();
    // Inserts one file record for each status from 0 to 4. Only statuses 1 and 2 may be resumed.
    for (int status = 0; status <= 4; ++status) {
        DownloadModel record;
        record.setVideo_id("v" + std::to_string(status));
        record.setTitle("clip");
        record.setDownload_url(origin.url("/media/clip.mp4"));
        record.setType(DownloadTypeFile);
        record.setStatus(status);
        ASSERT_TRUE(db.insertDataForModel(record));
    }
    // The records are inserted before the relaunch so that start-up finds them in the database.
    relaunch();
    launch();
    auto& manager = VideoDownloadManager::sharedManager();
    for (int status = 0; status <= 4; ++status) {
        bool resumed = manager.taskWithVideoId("v" + std::to_string(status)) != nullptr;
        EXPECT_EQ(resumed, status == 1 || status == 2) << "status " << status;
    }
}

TEST_F(StartupTest, RunsItsStepsInTheirFixedOrder) {
    launch();
    // "database" is expected twice in this order.
    EXPECT_EQ(launched->launchSteps(),
              (std::vector<std::string>{"urlCache", "networkActivityIndicator", "downloadManager", "database",
                                        "navigationBarTint", "restoreUser", "tabTitleColour",
                                        "navigationTitleColour", "statusBarStyle", "sharingKit", "database",
                                        "analytics", "updateReminder", "firstRun", "salesMode", "pushClient",
                                        "notificationPermission", "launchNotifications", "routes"}));
}

// The app's launch: the window and its tab roots are in place before
// start-up, so a match reminder that launched the app opens its page on
// them; and what a killed write left in Documents is gone.
TEST_F(StartupTest, TheLaunchSetsTheWindowUpFirstAndClearsStaleTemporaries) {
    namespace fs = std::filesystem;
    // The directory is created here because no launch has run yet in this test.
    const fs::path documents = env().documents();
    fs::create_directories(documents);
    // Suffixed copies of the config and database files, backdated by one hour, must be removed
    // during the launch.
    for (const char* name : {"ZVAppConfig.plist.AbC123", "AppInfo.sqlite.x9Y8z7"}) {
        std::ofstream(documents / name) << "partial";
        fs::last_write_time(documents / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    platform::ui::Application::shared().setState(platform::ui::ApplicationState::Inactive);
    // The reminder's url points at match 77, the id the origin's matchOne reply returns.
    platform::Dictionary reminder{{"userInfo", platform::Dictionary{{"url", "match/77"}, {"aps", "A VS B"}}}};
    // AppDelegate::launch is used here rather than the fixture's launch(), so the local
    // notification is passed in as a launch option.
    launched = AppDelegate::launch({{AppDelegate::kLaunchLocalNotification, reminder}});
    EXPECT_FALSE(fs::exists(documents / "ZVAppConfig.plist.AbC123"));
    EXPECT_FALSE(fs::exists(documents / "AppInfo.sqlite.x9Y8z7"));
    // The real config file remains, so only the suffixed leftovers are removed.
    EXPECT_TRUE(fs::exists(documents / "ZVAppConfig.plist"));

    auto window = platform::ui::Application::shared().keyWindow();
    ASSERT_TRUE(window && window->rootViewController());
    std::shared_ptr<VideoDetailPage> opened;
    // Advances the main loop in 0.05 s steps until the window's top shown controller is a
    // VideoDetailPage.
    waitFor([&] {
        platform::RunLoop::main().advance(0.05);
        opened = std::dynamic_pointer_cast<VideoDetailPage>(platform::ui::shownControllers(window).top);
        return opened != nullptr;
    });
    ASSERT_TRUE(opened) << "the reminder found no screen to open its page on";
    EXPECT_EQ(opened->match_id, "77");
}
