/*
 * Gives each test a fresh app home. SetUp resets the shared instances, the main run loop and the
 * notification center, installs an environment whose home is a new temporary folder and whose
 * bundle is the source tree's, then turns on the manual clock. TearDown resets the same state and
 * deletes the folder.
 */
#include "tests/support/AppHome.hpp"

#include <cstdlib>

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"

namespace testsupport {

// mkdtemp fills in the trailing XXXXXX in place and creates the folder. On failure the result is
// an empty path.
std::filesystem::path makeTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

void AppHomeTest::SetUp() {
    platform::shared::resetAll();
    platform::RunLoop::main().reset();
    platform::NotificationCenter::defaultCenter().reset();
    home = makeTempDir("matchday-test-");
    platform::Environment e;
    e.home = home;
    e.bundle = MATCHDAY_BUNDLE_DIR;
    platform::Environment::install(e);
    platform::RunLoop::main().useManualClock();
}

void AppHomeTest::TearDown() {
    platform::shared::resetAll();
    platform::RunLoop::main().reset();
    platform::NotificationCenter::defaultCenter().reset();
    // The error_code overload never throws, so a folder that is already gone, or an empty home,
    // does not fail teardown.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

bool AppHomeTest::waitFor(const std::function<bool()>& pred, double seconds) {
    bool ok = platform::RunLoop::main().runUntil(pred, seconds);
    // A failed wait is recorded but does not abort the test. The result lets the caller stop on
    // its own.
    EXPECT_TRUE(ok) << "timed out waiting";
    return ok;
}

}  // namespace testsupport
