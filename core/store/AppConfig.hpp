#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.hpp"

// The app's persistent settings: one dictionary whose image is the file
// "ZVAppConfig.plist" in Documents, seeded from the bundle's
// "ZVAppConfigration.plist" and rewritten whole at every change.
class AppConfig {
public:
    static AppConfig& sharedInstance();

    std::optional<platform::Value> valueForKey(const std::string& key) const;
    // A missing value removes the key; the file is written on every call
    // with a non-empty key, also when nothing changed.
    void setValue(std::optional<platform::Value> value, const std::string& key);
    void removeValueForKey(const std::string& key);
    // Several changes applied in the order given, then one atomic write, so
    // a run that ends part-way leaves all of them or none in the file.
    // Entries with an empty key are skipped; nothing is written when every
    // key is empty.
    using Change = std::pair<std::string, std::optional<platform::Value>>;
    void setValues(std::vector<Change> changes);

    // Convenience for the many boolean settings: absent reads as NO.
    bool boolForKey(const std::string& key) const;

    const platform::Dictionary& configDict() const { return configDict_; }
    static std::filesystem::path settingsPath();

private:
    // Sets or (with no value) removes one key in memory; false for an empty key.
    bool apply(const std::string& key, std::optional<platform::Value> value);
    AppConfig();
    void save() const;

    platform::Dictionary configDict_;
};
