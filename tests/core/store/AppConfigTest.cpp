/*
 * Tests AppConfig, a singleton key-value store kept in a property-list settings file under a
 * temporary home and seeded from a bundle file of defaults. SetUp gives each test a bundle
 * directory of its own. relaunch() resets shared instances, so the next sharedInstance() loads
 * from disk again as a new launch would. Tests cover merging bundle defaults into the settings,
 * the key rules for writes and the file's mode, absent booleans, unreadable files kept aside, and
 * batches written with a single write, counted with inotify.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/store/AppConfig.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "tests/support/AppHome.hpp"

using platform::Value;
namespace fs = std::filesystem;

class AppConfigTest : public testsupport::AppHomeTest {
protected:
    // A bundle of our own so each test controls the bundle defaults.
    void SetUp() override {
        AppHomeTest::SetUp();
        env().bundle = home / "bundle";
        fs::create_directories(env().bundle);
    }
    void writeBundleDefaults(const platform::Dictionary& d) {
        // The defaults go into the bundle under a different name from the settings file the store
        // keeps.
        platform::plist::writeFileAtomically(env().bundle / "ZVAppConfigration.plist", Value(d));
    }
    // Reads the file on disk rather than the store in memory. A missing, unreadable or
    // non-dictionary file gives an empty dictionary.
    platform::Dictionary fileContents() {
        auto v = platform::plist::readFile(AppConfig::settingsPath());
        return v && v->asDictionary() ? *v->asDictionary() : platform::Dictionary{};
    }
    void relaunch() { platform::shared::resetAll(); }
};

TEST_F(AppConfigTest, FirstLaunchCopiesBundleDefaultsAndLaterLaunchesMergeTopLevelKeys) {
    writeBundleDefaults({{"fromBundle", Value("b")}, {"shared", Value("bundle")}});
    auto& first = AppConfig::sharedInstance();
    // On first launch the store is an exact copy of the bundle.
    EXPECT_EQ(first.configDict(), (platform::Dictionary{{"fromBundle", Value("b")}, {"shared", Value("bundle")}}));
    EXPECT_FALSE(first.valueForKey("hasOpen"));

    first.setValue(Value("user"), "shared");
    first.setValue(Value(false), "AutomaticPlay");
    // Setting a missing value removes the key.
    first.setValue(std::nullopt, "fromBundle");  // removed during the run
    relaunch();

    // The new bundle adds a key. The merge is top-level only: values from the file win, and bundle
    // keys absent from the file are added.
    writeBundleDefaults({{"fromBundle", Value("b")}, {"shared", Value("bundle")}, {"added", Value(3)}});
    auto& second = AppConfig::sharedInstance();
    EXPECT_EQ(second.valueForKey("shared")->stringValue(), "user");    // file wins
    EXPECT_EQ(second.valueForKey("fromBundle")->stringValue(), "b");   // comes back
    EXPECT_EQ(second.valueForKey("added")->integerValue(), 3);         // new bundle key
    EXPECT_FALSE(second.boolForKey("AutomaticPlay"));
    // The merged result is also written back to disk.
    EXPECT_EQ(fileContents(), second.configDict());  // rewritten with the merge
}

TEST_F(AppConfigTest, WritesFollowTheKeyRules) {
    auto& config = AppConfig::sharedInstance();
    auto path = AppConfig::settingsPath();

    // The file is removed first, so each later existence check only reflects writes made by the
    // calls that follow.
    fs::remove(path);
    config.setValue(Value("x"), "");
    EXPECT_FALSE(fs::exists(path)) << "the empty key is ignored and nothing is written";

    config.removeValueForKey("absent");
    EXPECT_FALSE(fs::exists(path)) << "removing an absent key writes nothing";

    config.setValue(std::nullopt, "absent");
    EXPECT_TRUE(fs::exists(path)) << "a missing value rewrites the file even when nothing changes";

    config.setValue(Value(true), "hasOpen");
    EXPECT_TRUE(fileContents().count("hasOpen"));
    config.removeValueForKey("hasOpen");
    EXPECT_FALSE(fileContents().count("hasOpen"));

    // The settings file must be readable and writable only by its owner.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AppConfigTest, AbsentBooleanReadsNo) {
    auto& config = AppConfig::sharedInstance();
    EXPECT_FALSE(config.boolForKey("AutomaticPlay"));
    EXPECT_FALSE(config.valueForKey("BPushTag"));
}

TEST_F(AppConfigTest, UnreadableSettingsFileIsKeptAsideAndTheStoreStillWorks) {
    writeBundleDefaults({{"fromBundle", Value(1)}});
    auto path = AppConfig::settingsPath();
    // Written before the first sharedInstance(), so loading meets the unreadable file.
    platform::files::writeAtomically(path, "this is not a property list");

    auto& config = AppConfig::sharedInstance();
    // Bundle defaults are still loaded even though the settings file could not be read.
    EXPECT_EQ(config.valueForKey("fromBundle")->integerValue(), 1);
    config.setValue(Value(true), "hasOpen");
    relaunch();
    EXPECT_TRUE(AppConfig::sharedInstance().boolForKey("hasOpen")) << "changes are kept again";

    int asideCount = 0;
    // The unreadable file is expected as one file whose name starts with the settings name plus
    // ".corrupt-", keeping the original bytes.
    for (auto& e : fs::directory_iterator(path.parent_path())) {
        if (e.path().filename().string().starts_with("ZVAppConfig.plist.corrupt-")) {
            ++asideCount;
            EXPECT_EQ(platform::files::readAll(e.path()).value_or(""), "this is not a property list");
        }
    }
    EXPECT_EQ(asideCount, 1);
}

TEST_F(AppConfigTest, MissingBundleDefaultsStartFromAnEmptyStoreThatIsKept) {
    auto& config = AppConfig::sharedInstance();
    // With no bundle file the store starts empty, and a value set afterwards survives a relaunch.
    EXPECT_TRUE(config.configDict().empty());
    config.setValue(Value("Push-able"), "BPushTag");
    relaunch();
    EXPECT_EQ(AppConfig::sharedInstance().valueForKey("BPushTag")->stringValue(), "Push-able");
}

// libplist aborted on a text holding a NUL: every launch crashed until the
// file was removed by hand. Now it is an unreadable file like any other.
TEST_F(AppConfigTest, SettingsFileWithANulInATextIsKeptAsideAtLaunch) {
    writeBundleDefaults({{"fromBundle", Value(1)}});
    // A valid XML plist except for a NUL inside the string. std::string(1, '\0') is needed because
    // a NUL inside a literal would end the C string there.
    const std::string bad = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>BPushTag</key>") +
                            "<string>Push" + std::string(1, '\0') + "able</string></dict></plist>";
    platform::files::writeAtomically(AppConfig::settingsPath(), bad);
    auto& config = AppConfig::sharedInstance();
    // The key from the bad file is not loaded, but the bundle default is.
    EXPECT_FALSE(config.valueForKey("BPushTag"));
    EXPECT_EQ(config.valueForKey("fromBundle")->integerValue(), 1);
    int aside = 0;
    for (auto& e : fs::directory_iterator(AppConfig::settingsPath().parent_path())) {
        if (e.path().filename().string().starts_with("ZVAppConfig.plist.corrupt-")) ++aside;
    }
    EXPECT_EQ(aside, 1);
}

// The first-run values are one write: a run cut short leaves all or none.
TEST_F(AppConfigTest, SeveralChangesAreAppliedInOrderAndWrittenOnce) {
    auto& config = AppConfig::sharedInstance();
    // Watches the settings directory for files moved into it, and only events named like the
    // settings file are counted.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, AppConfig::settingsPath().parent_path().c_str(), IN_MOVED_TO), 0);
    // The empty key is skipped. "gone" is set and then removed, in order, so it ends absent, and
    // the whole batch must land on disk in a single write.
    config.setValues({{"hasOpen", Value(true)},
                      {"", Value(1)},
                      {"BPushTag", Value("Push-able")},
                      {"gone", Value(1)},
                      {"gone", std::nullopt},
                      {"isVerify", Value(false)}});
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    // The non-blocking read drains the queued events and stops once read returns 0 or fails
    // because nothing is left.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->len && std::string(event->name) == "ZVAppConfig.plist") ++writes;
            // Each event is a header followed by len bytes of name.
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(writes, 1);
    auto file = fileContents();
    EXPECT_EQ(file["hasOpen"], Value(true));
    EXPECT_EQ(file["BPushTag"], Value("Push-able"));
    EXPECT_EQ(file["isVerify"], Value(false));
    EXPECT_FALSE(file.count("gone"));
    EXPECT_FALSE(file.count(""));
}
