/*
 * Tests the settings screen against local fakes: the sections signed out and signed in, the
 * user-number label on the table, the two stored switches, feedback mail, the rating sheet, cache
 * clearing and the version check. The helpers find a cell's switch, count the labels in a view and
 * write files with their folders. The cache test seeds every store the app keeps and checks that
 * clearing empties only images, one defaults flag and cached responses. VersionCheckTest points
 * the store lookup at a ScriptedOrigin and reduces each check to "alert <tag>" or "toast <text>".
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/DownloadPartialData.hpp"
#include "platform/net/URLCache.hpp"
#include "platform/services/ImageCache.hpp"
#include "platform/services/MailComposer.hpp"
#include "tests/screens/settings/SettingsFixture.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace fs = std::filesystem;
using platform::ui::ActionSheet;
using platform::ui::AlertView;
using platform::ui::Application;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::Switch;
using platform::ui::TableViewCell;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace settingstest {
namespace {

// The first Switch among the cell's contentView subviews; null for a null cell or a cell without
// one.
std::shared_ptr<Switch> switchOf(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell) return nullptr;
    for (auto& v : cell->contentView()->subviews())
        if (auto sw = std::dynamic_pointer_cast<Switch>(v)) return sw;
    return nullptr;
}

// Counts direct subviews only, so labels inside cells do not change the count.
int labelsIn(const std::shared_ptr<platform::ui::View>& view) {
    int n = 0;
    for (auto& v : view->subviews())
        if (std::dynamic_pointer_cast<Label>(v)) ++n;
    return n;
}

// Creates the parent folders first; binary mode writes the bytes unchanged.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(SettingsTest, SignedOutShowsTwoSectionsAndSignedInAddsSignOutAndTheUserNumber) {
    auto screen = openSettings();
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(0), 4);
    EXPECT_EQ(table->numberOfRows(1), 4);
    // The version row's title carries the current version 2.3.1.
    EXPECT_EQ(screen->titles()[1][0], "检查版本(当前版本2.3.1)");
    EXPECT_FALSE(screen->userInfo());
    EXPECT_EQ(table->cellForRow({0, 0})->accessoryType, TableViewCell::DisclosureIndicator);

    signInLocally();
    // The screen rebuilds from the login notification alone, without being reopened.
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(screen->titles()[2][0], "退出");
    EXPECT_EQ(table->cellForRow({2, 0})->accessoryType, TableViewCell::AccessoryNone);
    ASSERT_TRUE(screen->userInfo());
    EXPECT_EQ(screen->userInfo()->text, "扎沃号:800001");
    EXPECT_EQ(screen->userInfo()->superview(), table);
    // The user-number label sits on the table itself, 17 points above the first row.
    EXPECT_EQ(screen->userInfo()->frame().y, -17);
}

TEST_F(SettingsTest, TheUserNumberLabelIsReplacedNotAddedAgainOnEveryReload) {
    signInLocally();
    auto screen = openSettings();
    auto table = screen->tableView();
    // Counted while signed in, so the user-number label is included.
    int before = labelsIn(table);
    signInLocally("800002");
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    // Two posts in a row would show a second label if each reload added one.
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    EXPECT_EQ(labelsIn(table), before);
    EXPECT_EQ(screen->userInfo()->text, "扎沃号:800002");

    // Cancelling the sign-out leaves everything as it was.
    table->tapRow({2, 0});
    auto alert = AlertView::latest();
    ASSERT_TRUE(alert);
    // Tag 400 marks the sign-out alert; cancelling it must keep the session and sections.
    EXPECT_EQ(alert->tag, 400);
    alert->pressButton("取消");
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(table->numberOfSections(), 3);

    // Signed out, the label leaves the table.
    auto label = screen->userInfo();
    // The label is kept in a local first so its removal can be checked after the screen drops it.
    table->tapRow({2, 0});
    AlertView::latest()->pressButton("确定");
    platform::RunLoop::main().advance(1);
    ASSERT_FALSE(Tools::isLogin());
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_FALSE(screen->userInfo());
    EXPECT_FALSE(label->superview());
    // Exactly one label fewer: only the user-number label left the table.
    EXPECT_EQ(labelsIn(table), before - 1);
}

TEST_F(SettingsTest, EachSwitchIsStoredAtOnceAndShownAgainOnTheNextLaunch) {
    auto screen = openSettings();
    auto table = screen->tableView();
    // The wifi and autoplay switches sit at rows 2 and 3, and their tags equal those rows.
    auto wifi = switchOf(table->cellForRow({0, 2}));
    auto autoplay = switchOf(table->cellForRow({0, 3}));
    ASSERT_TRUE(wifi && autoplay);
    EXPECT_EQ(wifi->tag, 2);
    EXPECT_EQ(autoplay->tag, 3);
    EXPECT_FALSE(wifi->isOn());  // nothing stored reads as NO

    wifi->toggle();
    EXPECT_TRUE(AppConfig::sharedInstance().boolForKey("OnlyPlayWithWifi"));
    autoplay->toggle();
    // Toggled twice, the value is an explicit false, not an absent key, as the next assertion
    // checks.
    autoplay->toggle();
    EXPECT_FALSE(AppConfig::sharedInstance().boolForKey("AutomaticPlay"));
    ASSERT_TRUE(AppConfig::sharedInstance().valueForKey("AutomaticPlay"));

    // Next launch: the store is read again from the file.
    screen.reset();
    // resetAll drops the shared instances so AppConfig reads its file again; host() then builds a
    // new stack for the reopened screen.
    platform::shared::resetAll();
    host();
    auto again = openSettings();
    EXPECT_TRUE(switchOf(again->tableView()->cellForRow({0, 2}))->isOn());
    EXPECT_FALSE(switchOf(again->tableView()->cellForRow({0, 3}))->isOn());
}

TEST_F(SettingsTest, FeedbackMailIsFilledOrTheMissingAccountIsToldOnce) {
    auto screen = openSettings();
    screen->tableView()->tapRow({1, 1});
    // Without a mail account the screen shows a toast and creates no composer.
    EXPECT_EQ(latestToast(), "邮箱未配置");
    EXPECT_FALSE(platform::MailComposer::latest());

    platform::MailComposer::setCanSendMail(true);
    screen->tableView()->tapRow({1, 1});
    auto mail = platform::MailComposer::latest();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), Tools::appDisplayName() + " for iPhone v2.3.1 反馈建议");
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{SettingsViewController::feedbackAddress});
    // The body is three blank lines, then " iOS " and the system version.
    EXPECT_EQ(mail->messageBody(), "\n\n\n iOS " + env().systemVersion);
    EXPECT_EQ(nav->presentedViewController(), mail);
    mail->finish(platform::MailComposeResult::Sent);
    // Finishing the mail dismisses the composer.
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(SettingsTest, RatingOpensTheStoreReviewPage) {
    auto screen = openSettings();
    screen->tableView()->tapRow({1, 3});
    ASSERT_TRUE(screen->rateSheet());
    screen->rateSheet()->pressButton("取消");
    // Cancelling the rating sheet opens no URL.
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    screen->tableView()->tapRow({1, 3});
    auto sheet = screen->rateSheet();
    ASSERT_TRUE(sheet);
    sheet->pressButton("果断前往App Store评分");
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(Application::shared().openedURLs()[0],
              "http://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=604118297"
              "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8");
    // The tapped row is deselected after the sheet is handled.
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
}

// Clearing the caches.

TEST_F(SettingsTest, ClearingTheCachesRemovesOnlyImagesTheCommentFlagAndCachedResponses) {
    auto& images = platform::ImageCache::shared();
    // 3 MiB plus 512 KiB, which the sheet shows as 3.50M, so sizes read in MiB with two decimals.
    ASSERT_TRUE(images.storeImageData("http://img/1.png", std::string(3 * 1024 * 1024 + 512 * 1024, 'x')));
    // Also placed in memory so the memory count can be checked after clearing.
    images.storeImage("http://img/1.png", platform::ui::Image::named("1"));
    platform::UserDefaults::standard().setObject("noComment3G", platform::Value(true));
    // deviceToken sits in the same defaults as noComment3G; it must survive while the flag goes.
    platform::UserDefaults::standard().setObject("deviceToken", platform::Value(platform::Data{1, 2}));
    platform::URLCache::shared()->storeCachedResponse("http://x/a", "{}");
    AppConfig::sharedInstance().setValue(platform::Value(true), "AutomaticPlay");
    // A finished video, a partial download and a stream segment, each of which must survive
    // clearing.
    auto finished = VideoCacheLayout::path("101", 1);
    writeFile(finished, "finished mp4");
    auto partialTarget = VideoCacheLayout::path("102", 1);
    auto partial = platform::download::partialDataPath(partialTarget);
    writeFile(partial, "half");
    auto segment = fs::path(VideoCacheLayout::path("103", 0)) / "0.ts";
    writeFile(segment, "ts");
    platform::CookieStore::shared().setCookie({"md_session", "abc", "127.0.0.1"});
    // Persisted so the cookie lives in a file that clearing could reach.
    platform::CookieStore::shared().persist();
    // Creating the database manager creates AppInfo.sqlite, which must also survive.
    DatabaseManager::sharedDatabaseManager();
    auto database = env().documents() / "AppInfo.sqlite";

    auto screen = openSettings();
    screen->tableView()->tapRow({1, 2});
    ASSERT_TRUE(screen->clearCacheSheet());
    screen->clearCacheSheet()->pressButton("取消");
    // Cancelling the sheet clears nothing.
    EXPECT_GT(images.getSize(), 0u) << "cancelled: nothing is cleared";
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("noComment3G"));
    screen->tableView()->tapRow({1, 2});
    auto sheet = screen->clearCacheSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "清除缓存");
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "清除缓存(3.50M)");
    // Button 0 is the clearing button whose title carries the size.
    sheet->pressButton(0);

    EXPECT_EQ(images.getSize(), 0u);
    EXPECT_EQ(images.memoryCount(), 0u);
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey("noComment3G"));
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("deviceToken"));
    EXPECT_EQ(platform::URLCache::shared()->cachedResponseCount(), 0u);
    EXPECT_EQ(latestToast(), "图片缓存清除完成");

    EXPECT_TRUE(fs::exists(finished));
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(segment));
    EXPECT_FALSE(platform::CookieStore::shared().cookiesForUrl("http://127.0.0.1/").empty());
    EXPECT_TRUE(AppConfig::sharedInstance().boolForKey("AutomaticPlay"));
    EXPECT_TRUE(fs::exists(AppConfig::settingsPath()));
    EXPECT_TRUE(fs::exists(database));

    // An empty cache shows 0.00M.
    screen->tableView()->tapRow({1, 2});
    // With the image cache emptied the size reads 0.00M.
    EXPECT_EQ(screen->clearCacheSheet()->buttonTitleAtIndex(0), "清除缓存(0.00M)");
}

TEST_F(SettingsTest, TheImageCacheRefusesToEmptyARootEmptyOrEscapingFolder) {
    auto caches = env().caches();
    auto keep = caches / "Video" / "keep.mp4";
    writeFile(keep, "video");
    writeFile(home / "outside.txt", "outside");
    fs::create_directories(home / "link-target");
    writeFile(home / "link-target" / "x", "x");
    fs::create_directory_symlink(home / "link-target", caches / "images-link");
    // Empty, the filesystem root, the caches folder itself, paths climbing out through "..", the
    // home folder, a relative path and a symlink leading out: each is refused by both clearDisk
    // and cleanDisk.
    for (const fs::path& folder : {fs::path(), fs::path("/"), caches, caches / "..", caches / "x" / ".." / "..",
                                   home, fs::path("relative/images"), caches / "images-link"}) {
        auto& images = platform::ImageCache::shared();
        images.setDiskPath(folder);
        EXPECT_FALSE(images.clearDisk()) << folder;
        EXPECT_FALSE(images.cleanDisk()) << folder;
    }
    // None of the files planted around those folders is touched.
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(home / "outside.txt"));
    EXPECT_TRUE(fs::exists(home / "link-target" / "x"));
}

// The version check against a local store.

class VersionCheckTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Only the store lookup goes to the scripted origin.
        env().storeLookupBaseUrl = origin.baseUrl();
    }
    // Taps the row, waits for the reply and says what the user saw.
    std::string check(const std::shared_ptr<SettingsViewController>& screen) {
        // Taps the version row, expects the overlay and spinning indicator at once, then waits for
        // the overlay to go.
        screen->tableView()->tapRow({1, 0});
        EXPECT_TRUE(screen->lookupOverlay());
        EXPECT_TRUE(screen->lookupIndicator() && screen->lookupIndicator()->isAnimating());
        waitFor([&] { return !screen->lookupOverlay(); });
        auto alert = AlertView::latest();
        // A visible alert wins; an earlier alert that is no longer visible falls through to the
        // toast.
        if (alert && alert->isVisible()) return "alert " + std::to_string(alert->tag);
        return "toast " + latestToast();
    }
    ScriptedOrigin origin;
};

TEST_F(VersionCheckTest, TheStoreVersionDecidesBetweenTheUpdateAlertAndUpToDate) {
    struct Case {
        std::string body;
        std::string seen;
    };
    // A lookup body with one result carrying the given version string.
    auto version = [](const std::string& v) { return R"({"resultCount":1,"results":[{"version":")" + v + R"("}]})"; };
    const std::vector<Case> cases = {
        {version("2.4.0"), "alert 300"},
        {version("2.3.10"), "alert 300"},
        {version("2.3.1.1"), "alert 300"},
        {version("3"), "alert 300"},
        {version("2.3.1"), "toast 已经是最新版本"},
        {version("2.3"), "toast 已经是最新版本"},
        {version("2.2.99999999999999999999999"), "toast 已经是最新版本"},
        {version("99999999999999999999999999.0"), "alert 300"},
        {R"({"results":[]})", "toast 已经是最新版本"},
        {R"({"resultCount":0})", "toast 已经是最新版本"},
        {R"({"results":"2.4.0"})", "toast 已经是最新版本"},
        {R"({"results":[{"version":240}]})", "toast 已经是最新版本"},
        {R"({"results":["2.4.0"]})", "toast 已经是最新版本"},
        {R"({"results":[{}]})", "toast 已经是最新版本"},
    };
    auto screen = openSettings();
    for (const auto& c : cases) {
        origin.on("GET", "/lookup", ScriptedResponse::json(c.body));
        EXPECT_EQ(check(screen), c.seen) << c.body;
        // The update alert is dismissed with the decline button so the next check starts with no
        // visible alert.
        if (auto alert = AlertView::latest(); alert && alert->isVisible()) alert->pressButton("不更新");
    }
    // Declining every update alert opens no store page.
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    auto request = origin.requestsTo("/lookup").at(0);
    // The first lookup carries the app's id in its query.
    EXPECT_EQ(request.query, "id=604118297");
}

TEST_F(VersionCheckTest, TheUpdateAlertLeadsToTheStorePage) {
    origin.on("GET", "/lookup", ScriptedResponse::json(R"({"results":[{"version":"9.0"}]})"));
    auto screen = openSettings();
    ASSERT_EQ(check(screen), "alert 300");
    AlertView::latest()->pressButton("前往AppStore更新");
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"itms-apps://itunes.apple.com/app/id604118297"});
}

TEST_F(VersionCheckTest, AFailedOrUnreadableLookupSaysSoAndRemovesTheOverlay) {
    auto screen = openSettings();
    // An HTTP 500, an HTML page and truncated JSON must all end the same way.
    for (auto response : {ScriptedResponse::json("{}", 500), ScriptedResponse::text("<html>busy</html>", "text/html"),
                          ScriptedResponse::json("[1,2")}) {
        origin.on("GET", "/lookup", response);
        screen->tableView()->tapRow({1, 0});
        auto overlay = screen->lookupOverlay();
        auto indicator = screen->lookupIndicator();
        ASSERT_TRUE(overlay && indicator);
        // The overlay covers the screen at alpha 0.4 while the lookup runs.
        EXPECT_EQ(overlay->alpha, 0.4);
        ASSERT_TRUE(waitFor([&] { return !screen->lookupOverlay(); }));
        // Each failure shows the same toast.
        EXPECT_EQ(latestToast(), "后区更新信息失败");
        EXPECT_FALSE(overlay->superview());
        EXPECT_FALSE(indicator->superview());
        // The overlay and indicator are removed and the indicator is stopped.
        EXPECT_FALSE(indicator->isAnimating());
    }
}

TEST_F(VersionCheckTest, AReplyAfterTheScreenIsGoneIsDropped) {
    auto slow = ScriptedResponse::json(R"({"results":[{"version":"9.0"}]})");
    // Delayed 0.3 seconds so the reply arrives after the screen is destroyed.
    slow.delaySeconds = 0.3;
    origin.on("GET", "/lookup", slow);
    auto screen = openSettings();
    screen->tableView()->tapRow({1, 0});
    std::weak_ptr<SettingsViewController> weak = screen;
    nav->popViewController(false);
    screen.reset();
    EXPECT_TRUE(weak.expired());
    // The predicate is never true, so the full 0.8 seconds run, well past the delay.
    platform::RunLoop::main().runUntil([] { return false; }, 0.8);
    // Neither an alert nor a toast appears once the screen is gone.
    EXPECT_FALSE(AlertView::latest());
    EXPECT_FALSE(platform::ui::Toast::latest());
}

}  // namespace
}  // namespace settingstest
