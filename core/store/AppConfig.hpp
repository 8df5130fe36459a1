#pragma once
#include <filesystem>
#include <optional>
#include <string>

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

    // Convenience for the many boolean settings: absent reads as NO.
    bool boolForKey(const std::string& key) const;

    const platform::Dictionary& configDict() const { return configDict_; }
    static std::filesystem::path settingsPath();

private:
    AppConfig();
    void save() const;

    platform::Dictionary configDict_;
};
