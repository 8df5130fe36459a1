// Start-up's clean-up of the temporaries a killed write leaves in Documents:
// only the stores' own names, only once old enough to be nobody's write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/store/StaleTemporaries.hpp"
#include "tests/support/AppHome.hpp"

namespace fs = std::filesystem;

// Each case names a file, says whether it is aged by an hour, and says whether removal is
// expected. Only aged files named ZVAppConfig.plist or AppInfo.sqlite plus a dot and exactly six
// letters or digits go, with -wal or -shm accepted only after the database name.
TEST(StaleTemporariesTest, OnlyOldTemporariesOfTheStoresOwnNamesAreRemoved) {
    const fs::path folder = testsupport::makeTempDir("stale-temporaries");
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {"ZVAppConfig.plist.AbC123", true, true},
        {"AppInfo.sqlite.x9Y8z7", true, true},
        {"AppInfo.sqlite.x9Y8z7-wal", true, true},
        {"AppInfo.sqlite.x9Y8z7-shm", true, true},
        {"ZVAppConfig.plist.Fresh1", false, false},  // a write that may still be running
        {"ZVAppConfig.plist", true, false},
        {"AppInfo.sqlite", true, false},
        {"AppInfo.sqlite-wal", true, false},
        {"ZVAppConfig.plist.AbC12", true, false},
        {"ZVAppConfig.plist.AbC123-wal", true, false},
        {"ZVAppConfig.plist.AbC1_3", true, false},
        {"AppInfo.sqlite.x9Y8z7.bak", true, false},
        {"Other.plist.AbC123", true, false},
        {"XAppInfo.sqlite.x9Y8z7", true, false},
    };
    // An hour back counts as stale; the Fresh1 file keeps its just-written time and so must
    // survive.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        std::ofstream(folder / c.name) << "partial";
        if (c.old) fs::last_write_time(folder / c.name, longAgo);
    }
    // A directory with a matching name and age is kept, because only files are removed.
    fs::create_directory(folder / "AppInfo.sqlite.Dir123");
    fs::last_write_time(folder / "AppInfo.sqlite.Dir123", longAgo);

    // removeFrom returns the names it deleted. Both lists are sorted because directory order is
    // unspecified.
    auto removed = StaleTemporaries::removeFrom(folder);
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (c.removed) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(folder / "AppInfo.sqlite.Dir123")) << "only files go";

    // A missing folder is no error.
    EXPECT_TRUE(StaleTemporaries::removeFrom(folder / "missing").empty());
    // The temporary folder is removed so that later runs start empty.
    fs::remove_all(folder);
}
