/*
 * Creates one temporary app home per process, installs it with the source-tree bundle as the
 * platform environment, puts the main run loop on its manual clock, and deletes the folder at
 * exit. restartApp copies the installed environment, clears the shared instances and the default
 * notification center, then installs the copy again.
 */
#include "tests/fuzz/FuzzHome.hpp"

#include <cstdlib>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"

namespace fuzzsupport {
namespace {

// mkdtemp fills in the trailing XXXXXX inside the buffer, so the string must be writable; without
// a home nothing can run, hence the abort.
std::filesystem::path makeHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "matchday-fuzz-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made) std::abort();
    return made;
}

void removeHome() {
    std::error_code ec;
    std::filesystem::remove_all(appHome(), ec);
}

}  // namespace

const std::filesystem::path& appHome() {
    static const std::filesystem::path home = [] {
        auto made = makeHome();
        platform::Environment e;
        e.home = made;
        e.bundle = MATCHDAY_BUNDLE_DIR;
        platform::Environment::install(e);
        platform::RunLoop::main().useManualClock();
        return made;
    }();
    // The static runs its initialiser once, so removeHome is registered a single time however
    // often appHome is called.
    static const bool removedAtExit = std::atexit(removeHome) == 0;
    (void)removedAtExit;
    return home;
}

void restartApp() {
    appHome();
    platform::Environment saved = platform::Environment::current();
    platform::shared::resetAll();
    platform::NotificationCenter::defaultCenter().reset();
    platform::Environment::install(saved);
    platform::RunLoop::main().useManualClock();
}

}  // namespace fuzzsupport
