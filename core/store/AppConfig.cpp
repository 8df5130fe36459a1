/*
 * Keeps the app's settings in memory and mirrors them to a plist in Documents. The constructor
 * loads the stored file and merges in the bundle defaults, or seeds a new file from the bundle.
 * Every setter changes configDict_ through apply, and save then rewrites the whole file. A stored
 * file that cannot be read is moved aside and replaced, so startup goes on.
 */
#include "core/store/AppConfig.hpp"

#include <memory>

#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/PropertyList.hpp"

namespace {

std::optional<platform::Dictionary> readDictionary(const std::filesystem::path& path) {
    // An empty path reads as no dictionary, so a missing bundle resource needs no check at the
    // call sites.
    if (path.empty()) return std::nullopt;
    auto v = platform::plist::readFile(path);
    // A file that parses but whose root is not a dictionary counts the same as an unreadable one.
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

}  // namespace

AppConfig& AppConfig::sharedInstance() {
    return platform::sharedInstance<AppConfig>([] { return std::unique_ptr<AppConfig>(new AppConfig()); });
}

std::filesystem::path AppConfig::settingsPath() {
    return platform::Environment::current().documents() / "ZVAppConfig.plist";
}

AppConfig::AppConfig() {
    auto& env = platform::Environment::current();
    auto bundlePath = env.pathForResource("ZVAppConfigration", "plist");
    auto path = settingsPath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        auto stored = readDictionary(path);
        if (!stored) {
            // The damaged file is moved aside and the settings start empty, then get refilled from
            // the bundle defaults below.
            platform::files::moveAside(path);
            stored.emplace();
        }
        // Top-level merge: the bundle fills in keys the file lacks and
        // never replaces a value the file holds.
        if (auto defaults = readDictionary(bundlePath)) {
            for (auto& [key, value] : *defaults) stored->try_emplace(key, value);
        }
        configDict_ = std::move(*stored);
        // Saved at once so that the merged keys, or the replacement of a damaged file, reach the
        // disk.
        save();
    } else {
        // First run: the folder of the settings file is made before anything is written into it.
        platform::files::createDirectories(path.parent_path());
        if (!bundlePath.empty()) {
            // Copied as it is, through the atomic writer so the file gets mode 0600.
            if (auto bytes = platform::files::readAll(bundlePath)) platform::files::writeAtomically(path, *bytes);
        }
        // Reading the copy back checks that it is a valid dictionary before it is used.
        if (auto loaded = readDictionary(path)) {
            configDict_ = std::move(*loaded);
        } else {
            // Missing or unreadable bundle defaults: start from nothing and keep it.
            if (std::filesystem::exists(path, ec)) platform::files::moveAside(path);
            // Writes the empty dictionary so that the next run takes the existing-file path.
            save();
        }
    }
}

std::optional<platform::Value> AppConfig::valueForKey(const std::string& key) const {
    auto v = platform::find(configDict_, key);
    return v ? std::optional<platform::Value>(*v) : std::nullopt;
}

bool AppConfig::boolForKey(const std::string& key) const {
    auto v = platform::find(configDict_, key);
    // An absent key and a false value both give false.
    return v && v->boolValue();
}

void AppConfig::setValue(std::optional<platform::Value> value, const std::string& key) {
    if (apply(key, std::move(value))) save();
}

void AppConfig::setValues(std::vector<Change> changes) {
    bool changed = false;
    // The |= keeps applying after the first change, so every entry is applied before the single
    // save.
    for (auto& [key, value] : changes) changed |= apply(key, std::move(value));
    if (changed) save();
}

bool AppConfig::apply(const std::string& key, std::optional<platform::Value> value) {
    // An empty key is refused, so neither setValue nor setValues writes anything for it.
    if (key.empty()) return false;
    if (value) {
        configDict_[key] = std::move(*value);
    } else {
        configDict_.erase(key);
    }
    return true;
}

void AppConfig::removeValueForKey(const std::string& key) {
    if (key.empty()) return;
    // erase returns the number of keys removed, so a key that was not present causes no write.
    if (configDict_.erase(key)) save();
}

void AppConfig::save() const {
    // A failed write keeps the value in memory for this run and the file as it was.
    platform::plist::writeFileAtomically(settingsPath(), platform::Value(configDict_));
}
