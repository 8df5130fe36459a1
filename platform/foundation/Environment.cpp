/*
 * Holds one process-wide Environment, built on first use from XDG_DATA_HOME, HOME or the temp
 * folder plus the bundle path. install() replaces it whole after creating its Documents, Caches
 * and Preferences folders. Bundle lookups and Info.plist values are read from disk on each call. A
 * separate registry keeps reset callbacks, which resetAll() runs newest first.
 */
#include "platform/foundation/Environment.hpp"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/foundation/Files.hpp"
#include "platform/foundation/PropertyList.hpp"

#ifndef MATCHDAY_BUNDLE_DIR
#define MATCHDAY_BUNDLE_DIR "resources"
#endif

namespace platform {

namespace {
Environment& slot() {
    // Never freed, so the reference from current() stays usable during static destruction at exit.
    static Environment* env = new Environment(Environment::defaults());
    return *env;
}

std::string infoValue(const Environment& env, const char* key) {
    auto info = plist::readFile(env.bundle / "Info.plist");
    // A missing file, a root that is not a dictionary, an absent key and a non-string value all
    // give the empty text.
    if (!info || !info->asDictionary()) return "";
    auto v = find(*info->asDictionary(), key);
    return v && v->isString() ? *v->asString() : "";
}
}  // namespace

std::filesystem::path Environment::pathForResource(const std::string& name, const std::string& type) const {
    auto p = bundle / (type.empty() ? name : name + "." + type);
    std::error_code ec;
    // Only a regular file counts; a folder or a failed check gives an empty path, with the error
    // kept in ec instead of thrown.
    return std::filesystem::is_regular_file(p, ec) ? p : std::filesystem::path();
}

std::string Environment::shortVersion() const { return infoValue(*this, "CFBundleShortVersionString"); }
std::string Environment::displayName() const { return infoValue(*this, "CFBundleDisplayName"); }
std::string Environment::bundleIdentifier() const { return infoValue(*this, "CFBundleIdentifier"); }

Environment& Environment::current() { return slot(); }

void Environment::install(Environment env) {
    for (auto& dir : {env.documents(), env.caches(), env.library() / "Preferences"}) {
        files::createDirectories(dir);
    }
    // Assigned into the existing slot, so references already taken from current() stay valid and
    // see the new values.
    slot() = std::move(env);
}

std::filesystem::path Environment::defaultBundle() {
    if (const char* b = std::getenv("MATCHDAY_BUNDLE")) return b;
    return MATCHDAY_BUNDLE_DIR;
}

Environment Environment::defaults() {
    Environment env;
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        data = std::filesystem::path(h) / ".local" / "share";
    } else {
        std::error_code ec;  // a TMPDIR that is not a folder must not throw out of start-up
        data = std::filesystem::temp_directory_path(ec);
        if (ec) data = "/tmp";
    }
    env.home = data / "matchday";
    env.bundle = defaultBundle();
    return env;
}

namespace shared {
namespace {
std::mutex& resetMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& resets() {
    static auto* r = new std::vector<std::function<void()>>();
    return *r;
}
}  // namespace

void onReset(std::function<void()> reset) {
    std::lock_guard lock(resetMutex());
    resets().push_back(std::move(reset));
}

void resetAll() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(resetMutex());
        // Copied under the lock and run outside it, so a reset can call onReset without
        // deadlocking; resets added during this pass are not run.
        copy = resets();
    }
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) (*it)();
}
}  // namespace shared

}  // namespace platform
