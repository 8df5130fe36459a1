/*
 * Tests Pigeon, the shared update checker, against a ScriptedOrigin serving /lookup replies.
 * startWithAppleId checks whether a day has passed since the last-check time in UserDefaults,
 * stores the new time before asking, fetches the reply and takes the first result's version
 * through StoreLookupReply. version::isLatest then compares that version with the bundle's 2.3.1.
 * A newer version posts kDidFindNewVersionNotification and, with local notifications enabled,
 * schedules one reminder at the next move to the background. platform::shared::resetAll rebuilds
 * the singletons between cases, so each case needs its lookup base and preferred languages set
 * again.
 */
#include "core/util/Pigeon.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/util/StoreLookupReply.hpp"
#include "core/util/VersionCompare.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/PreferredLanguages.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/StoreLookup.hpp"
#include "platform/ui/Application.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace {

using platform::NotificationCenter;
using platform::RunLoop;

// One row of the comparison: the store version (absent when the reply had none), the running
// version, and whether the running version counts as latest.
struct VersionCase {
    std::optional<std::string> store;
    std::string running;
    bool latest;
};

TEST(PigeonVersionCompare, ComparesPartsAsWholeNumbers) {
    // Each part is compared as the whole number formed by its leading digits: "1.3beta" reads as
    // 1.3 and "1.x" as 1.0. A missing trailing part counts as lower, an empty or absent store
    // version leaves the running one latest, and arbitrarily long parts compare exactly.
    const VersionCase cases[] = {
        {"2.0", "1.9", false},
        {"1.10", "1.9", false},  // not as text
        {"1.9", "1.10", true},
        {"1.2.1", "1.2", false},
        {"1.2", "1.2.1", true},
        {"1.2", "1.2", true},
        {"01.02", "1.2", true},
        {"1.3beta", "1.2", false},  // leading digits of a part
        {"1.x", "1.0", true},
        {"", "1.2", true},
        {std::nullopt, "1.2", true},
        {"2.0", "", false},
        // Parts far beyond any integer type neither overflow nor wrap.
        {"99999999999999999999999.0", "99999999999999999999998.9", false},
        {"18446744073709551617", "1", false},
        {"1", "18446744073709551617", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version::isLatest(c.store, c.running), c.latest)
            << "store " << c.store.value_or("<none>") << " running " << c.running;
    }
}

TEST(PigeonStoreLookupReply, TakesTheFirstResultsVersionAndNothingOfTheWrongKind) {
    // Only the first result is read; the later "9" is ignored.
    EXPECT_EQ(StoreLookupReply::latestVersion(R"({"resultCount":1,"results":[{"version":"2.4.0"},{"version":"9"}]})"),
              "2.4.0");
    // Every row must give no version: bad JSON, the wrong top-level shape, results that are not an
    // array of objects, a version that is not a string, or a missing key.
    const char* noVersion[] = {
        "",
        "not json",
        "[]",
        R"({"resultCount":0,"results":[]})",
        R"({"results":{"version":"2.0"}})",
        R"({"results":["2.0"]})",
        R"({"results":[{"version":2.0}]})",
        R"({"results":[{"version":null}]})",
        R"({"results":[{}]})",
        R"({"resultCount":1})",
    };
    for (auto body : noVersion) EXPECT_EQ(StoreLookupReply::latestVersion(body), std::nullopt) << body;
}

class PigeonTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // From here on, every lookup goes to the scripted origin.
        platform::StoreLookup::shared().setLookupBase(origin.baseUrl());
        // The running version comes from the bundle: 2.3.1.
        ASSERT_EQ(env().shortVersion(), "2.3.1");
    }

    // The reply holds one result carrying the given version and is served as text/javascript,
    // which the parser must accept.
    void storeAnswers(const std::string& version) {
        origin.on("GET", "/lookup",
                  testsupport::ScriptedResponse::text(
                      R"({"resultCount":1,"results":[{"version":")" + version + R"("}]})", "text/javascript"));
    }
    // The last-check time is stored as a number of seconds under kLastCheckedTimeKey.
    void setLastChecked(double t) { platform::UserDefaults::standard().setObject(Pigeon::kLastCheckedTimeKey, t); }
    double lastChecked() { return platform::UserDefaults::standard().doubleForKey(Pigeon::kLastCheckedTimeKey); }
    std::size_t foundCount() {
        return NotificationCenter::defaultCenter().countPosted(Pigeon::kDidFindNewVersionNotification);
    }
    // Polls until the lookup in flight has finished.
    void waitForLookup() { waitFor([] { return !Pigeon::sharedInstance().isLookingUp(); }); }
    // The user leaves the app and comes back.
    void enterBackground() {
        // Going to Background and back to Active is one round trip out of the app.
        platform::ui::Application::shared().setState(platform::ui::ApplicationState::Background);
        platform::ui::Application::shared().setState(platform::ui::ApplicationState::Active);
    }

    testsupport::ScriptedOrigin origin;
};

TEST_F(PigeonTest, NewerStoreVersionRemindsThreeSecondsAfterTheNextEntryToTheBackgroundOnce) {
    // "2.10" is newer than the running 2.3.1 because 10 > 3 as whole numbers.
    storeAnswers("2.10");
    auto& pigeon = Pigeon::sharedInstance();
    pigeon.enableLocalNotification();
    pigeon.startWithAppleId("604118297");
    waitForLookup();

    auto requests = origin.requestsTo("/lookup");
    ASSERT_EQ(requests.size(), 1u);
    // Without a country, the query carries only the id.
    EXPECT_EQ(requests[0].query, "id=604118297");
    EXPECT_EQ(pigeon.latestVersion(), "2.10");
    EXPECT_EQ(foundCount(), 1u);
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduled().empty()) << "nothing before the app is left";

    double leftAt = RunLoop::main().now();
    // Two round trips out of the app still leave exactly one reminder scheduled.
    enterBackground();
    enterBackground();
    auto scheduled = platform::LocalNotifications::shared().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    const auto& n = scheduled[0];
    ASSERT_TRUE(n.fireDate);
    // enterBackground does not move the clock, so the reminder fires 3 s after leftAt.
    EXPECT_DOUBLE_EQ(n.fireDate->seconds, leftAt + 3);
    EXPECT_EQ(n.alertBody, pigeon.updateMessage());
    EXPECT_NE(n.alertBody.find("看球"), std::string::npos);
    EXPECT_EQ(n.soundName, "");
    // The notification has an empty sound name and a userInfo that tags its source.
    EXPECT_EQ(n.userInfo, (platform::Dictionary{{"source", "new_version"}}));

    // After the 3 s pass, the reminder moves from scheduled to delivered.
    RunLoop::main().advance(3);
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduled().empty());
    EXPECT_EQ(platform::LocalNotifications::shared().delivered().size(), 1u);
}

TEST_F(PigeonTest, SameOrOlderStoreVersionOrAnUnusableReplyFindsNothing) {
    struct Case {
        std::string body;
    } cases[] = {
        {R"({"results":[{"version":"2.3.1"}]})"},
        {R"({"results":[{"version":"2.3"}]})"},
        {R"({"results":[{"version":3}]})"},
        {R"({"results":[]})"},
        {"<html>busy</html>"},
    };
    for (const auto& c : cases) {
        // resetAll also clears the lookup base, so it is set again; removing the stored time keeps
        // the daily limit from skipping the lookup.
        platform::shared::resetAll();
        platform::StoreLookup::shared().setLookupBase(origin.baseUrl());
        platform::UserDefaults::standard().removeObject(Pigeon::kLastCheckedTimeKey);
        origin.on("GET", "/lookup", testsupport::ScriptedResponse::text(c.body, "text/javascript"));
        auto& pigeon = Pigeon::sharedInstance();
        pigeon.enableLocalNotification();
        pigeon.startWithAppleId("604118297");
        waitForLookup();
        enterBackground();
        EXPECT_EQ(foundCount(), 0u) << c.body;
        EXPECT_TRUE(platform::LocalNotifications::shared().scheduled().empty()) << c.body;
    }
    // Each case made exactly one request, so every case really did look up.
    EXPECT_EQ(origin.requestsTo("/lookup").size(), std::size(cases));
}

TEST_F(PigeonTest, LooksUpAtMostOnceADayStoringTheTimeBeforeTheLookup) {
    storeAnswers("2.3.1");
    // 1.8e9 is a multiple of 128, so single precision keeps it exactly.
    double stored = 1.8e9;
    setLastChecked(stored);
    // One second short of a day: no lookup starts and the stored time stays unchanged.
    RunLoop::main().useManualClock(stored + 86399);
    auto& pigeon = Pigeon::sharedInstance();
    pigeon.startWithAppleId("604118297");
    EXPECT_FALSE(pigeon.isLookingUp());
    EXPECT_EQ(lastChecked(), stored);

    // Two more seconds puts the clock 86401 s after the stored time, past the day limit.
    RunLoop::main().advance(2);  // 86401 s after the stored time
    double now = RunLoop::main().now();
    pigeon.startWithAppleId("604118297");
    // The time goes through single precision when stored, so the expectation rounds now through
    // float as well; it is already stored while the lookup is still running.
    EXPECT_EQ(lastChecked(), static_cast<double>(static_cast<float>(now))) << "stored before the answer";
    EXPECT_TRUE(pigeon.isLookingUp());
    waitForLookup();
    EXPECT_EQ(origin.requestsTo("/lookup").size(), 1u);
}

TEST_F(PigeonTest, FailedLookupRemindsOfNothingAndStillWaitsADay) {
    // Nothing listens on this port, so the connection fails.
    platform::StoreLookup::shared().setLookupBase("http://127.0.0.1:" +
                                                  std::to_string(testsupport::ScriptedOrigin::unusedPort()) + "/");
    auto& pigeon = Pigeon::sharedInstance();
    pigeon.enableLocalNotification();
    pigeon.startWithAppleId("604118297");
    waitForLookup();
    enterBackground();
    EXPECT_EQ(pigeon.latestVersion(), std::nullopt);
    EXPECT_EQ(foundCount(), 0u);
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduled().empty());

    // 86000 s is under a day, so the failed attempt still counts as a check.
    RunLoop::main().advance(86000);
    EXPECT_FALSE(pigeon.shouldCheck());
}

TEST_F(PigeonTest, AnInstanceDroppedDuringItsLookupGetsNoAnswer) {
    auto slow = testsupport::ScriptedResponse::text(R"({"results":[{"version":"9.0"}]})", "text/javascript");
    // The 5 s delay keeps the request open while resetAll drops the instance.
    slow.delaySeconds = 5;
    origin.on("GET", "/lookup", slow);
    Pigeon::sharedInstance().enableLocalNotification();
    Pigeon::sharedInstance().startWithAppleId("604118297");
    waitFor([&] { return origin.requestCount() == 1; });
    platform::shared::resetAll();  // gives up the waiting request
    // One pass of the loop delivers anything pending; the new instance must remain untouched.
    RunLoop::main().runOnce(0);
    EXPECT_EQ(foundCount(), 0u);
    EXPECT_FALSE(Pigeon::sharedInstance().isLookingUp());
    EXPECT_EQ(Pigeon::sharedInstance().latestVersion(), std::nullopt);
}

TEST_F(PigeonTest, SecondCheckInOneRunUsesTheKnownVersionWithoutAskingAgain) {
    storeAnswers("3.0");
    auto& pigeon = Pigeon::sharedInstance();
    pigeon.enableLocalNotification();
    pigeon.startWithAppleId("604118297");
    waitForLookup();
    // A day later, the version already known in this run is reused: no second request, but a
    // second found notification.
    RunLoop::main().advance(86401);
    pigeon.startWithAppleId("604118297");
    EXPECT_FALSE(pigeon.isLookingUp());
    EXPECT_EQ(origin.requestsTo("/lookup").size(), 1u);
    EXPECT_EQ(foundCount(), 2u);
    enterBackground();
    // Finding the version again does not add a second reminder.
    EXPECT_EQ(platform::LocalNotifications::shared().scheduled().size(), 1u) << "still one reminder";
}

TEST_F(PigeonTest, StorePageAddressCarriesTheAppId) {
    auto& app = platform::ui::Application::shared();
    auto& pigeon = Pigeon::sharedInstance();
    pigeon.setAppleId("604118297");
    // The store address is the fixed app path followed by "id" and the app id.
    pigeon.openInAppStore();
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"itms-apps://itunes.apple.com/app/id604118297"});
}

TEST_F(PigeonTest, LookupAddressCarriesACountryOnlyWhenSet) {
    auto& lookup = platform::StoreLookup::shared();
    // A country goes in as a path segment before lookup.
    EXPECT_EQ(lookup.lookupUrl("604118297"), origin.baseUrl() + "lookup?id=604118297");
    EXPECT_EQ(lookup.lookupUrl("604118297", "cn"), origin.baseUrl() + "cn/lookup?id=604118297");
    // The id is percent-encoded, so &, = and / inside it stay part of the id value.
    EXPECT_EQ(lookup.lookupUrl("1&x=/../"), origin.baseUrl() + "lookup?id=1%26x%3D%2F..%2F");
}

struct LanguageCase {
    std::vector<std::string> preferred;
    // Folder name relative to Pigeon.bundle.
    std::string expectedFolder;  // "" for the resource bundle itself
};

TEST_F(PigeonTest, UsesTheFirstPreferredLanguageTheResourceBundleHas) {
    auto bundle = env().bundle / "Pigeon.bundle";
    // The first preferred language that has a folder wins, and zh-Hans-CN matches zh-Hans.lproj;
    // with no match, the bundle itself is used.
    const LanguageCase cases[] = {
        {{"zh-Hans", "en"}, "zh-Hans.lproj"},
        {{"fr", "en", "zh-Hans"}, "en.lproj"},
        {{"zh-Hans-CN"}, "zh-Hans.lproj"},
        {{"fr", "de"}, ""},
    };
    for (const auto& c : cases) {
        platform::shared::resetAll();
        platform::PreferredLanguages::set(c.preferred);
        auto& pigeon = Pigeon::sharedInstance();
        EXPECT_EQ(pigeon.localizedBundle(), c.expectedFolder.empty() ? bundle : bundle / c.expectedFolder)
            << c.preferred.front();
    }
    platform::shared::resetAll();
    platform::PreferredLanguages::set({"zh-Hans", "en"});
    // Under zh-Hans the Chinese string table is used.
    EXPECT_EQ(Pigeon::sharedInstance().updateMessage(), "看球有新版本了，点此前往更新。");
    platform::shared::resetAll();
    platform::PreferredLanguages::set({"fr"});  // development language
    EXPECT_EQ(Pigeon::sharedInstance().updateMessage(), "A new version of 看球 is available. Tap here to update.");
}

TEST_F(PigeonTest, LanguageFolderThatIsNoBundleFallsBackToEnglish) {
    // Works on a copy of the app bundle, so the plain file does not touch the shared one.
    auto bundleRoot = testsupport::makeTempDir("pigeon-bundle-");
    std::filesystem::copy(env().bundle, bundleRoot, std::filesystem::copy_options::recursive);
    // A "ja.lproj" that is a plain file cannot be opened as a bundle.
    ASSERT_TRUE(platform::files::writeAtomically(bundleRoot / "Pigeon.bundle" / "ja.lproj", "x"));
    auto e = env();
    e.bundle = bundleRoot;
    // Points the environment at the copied bundle.
    platform::Environment::install(e);
    platform::PreferredLanguages::set({"ja", "zh-Hans"});
    // ja comes first but cannot be opened, and the result is en.lproj rather than the next
    // preferred language, zh-Hans.
    EXPECT_EQ(Pigeon::sharedInstance().localizedBundle(), bundleRoot / "Pigeon.bundle" / "en.lproj");
    std::error_code ec;
    std::filesystem::remove_all(bundleRoot, ec);
}

TEST_F(PigeonTest, WithoutAResourceBundleTheKeyItselfIsTheText) {
    auto bundleRoot = testsupport::makeTempDir("pigeon-nobundle-");
    // Only Info.plist is copied, so there is no Pigeon.bundle at all.
    std::filesystem::copy_file(env().bundle / "Info.plist", bundleRoot / "Info.plist");
    auto e = env();
    e.bundle = bundleRoot;
    platform::Environment::install(e);
    auto& pigeon = Pigeon::sharedInstance();
    EXPECT_EQ(pigeon.localizedBundle(), bundleRoot);
    // With no strings table, the lookup key is returned as the text.
    EXPECT_EQ(pigeon.updateMessage(), "UpdateMessage");
    std::error_code ec;
    std::filesystem::remove_all(bundleRoot, ec);
}

}  // namespace
