#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.hpp"

namespace platform {

// Per-application user defaults, kept in their own property-list file
// (Library/Preferences/defaults.plist) and written at every change.
class UserDefaults {
public:
    static UserDefaults& standard();

    std::optional<Value> objectForKey(const std::string& key) const;
    void setObject(const std::string& key, Value value);
    void removeObject(const std::string& key);
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;

    std::filesystem::path path() const { return path_; }

private:
    explicit UserDefaults(std::filesystem::path path);
    void save() const;

    std::filesystem::path path_;
    Dictionary values_;
};

}  // namespace platform
