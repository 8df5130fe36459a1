/*
 * Holds the defaults in memory as a Dictionary loaded once from the plist file. Getters read only
 * memory, and every change rewrites the whole file through plist::writeFileAtomically.
 */
#include "platform/foundation/UserDefaults.hpp"

#include <memory>

#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/PropertyList.hpp"

namespace platform {

UserDefaults& UserDefaults::standard() {
    // The constructor is private, so the instance is built here and handed to sharedInstance as
    // its maker.
    return sharedInstance<UserDefaults>([] {
        return std::unique_ptr<UserDefaults>(
            new UserDefaults(Environment::current().library() / "Preferences" / "defaults.plist"));
    });
}

UserDefaults::UserDefaults(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ec;
    // With no file yet the defaults start empty, and no file is written until the first change.
    if (!std::filesystem::exists(path_, ec)) return;
    if (auto v = plist::readFile(path_); v && v->asDictionary()) {
        values_ = *v->asDictionary();
    } else {
        // A file that cannot be read, or whose root is not a dictionary, is set aside and the
        // defaults start empty.
        files::moveAside(path_);  // the next save would overwrite it
    }
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    auto v = find(values_, key);
    return v ? std::optional<Value>(*v) : std::nullopt;
}

void UserDefaults::setObject(const std::string& key, Value value) {
    values_[key] = std::move(value);
    save();
}

void UserDefaults::removeObject(const std::string& key) {
    // Removing a key that is not present writes nothing.
    if (values_.erase(key)) save();
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = find(values_, key);
    // A missing key reads as 0.0; boolForKey likewise reads it as false.
    return v ? v->doubleValue() : 0.0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = find(values_, key);
    return v && v->boolValue();
}

void UserDefaults::save() const { plist::writeFileAtomically(path_, Value(values_)); }

}  // namespace platform
