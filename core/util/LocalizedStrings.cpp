/*
 * Looks a key up across the bundle's per-language string tables, reading each table from disk on
 * every call and returning the first text value found.
 */
#include "core/util/LocalizedStrings.hpp"

#include <filesystem>
#include <vector>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PreferredLanguages.hpp"
#include "platform/foundation/PropertyList.hpp"

namespace LocalizedStrings {

std::string lookup(const std::string& key) {
    const auto& bundle = platform::Environment::current().bundle;
    std::vector<std::string> languages = platform::PreferredLanguages::get();
    languages.push_back("zh-Hans");
    for (const auto& language : languages) {
        auto table = bundle / (language + ".lproj") / "Localizable.strings";
        std::error_code ec;
        if (!std::filesystem::exists(table, ec)) continue;
        auto strings = platform::plist::readFile(table);
        // A missing file, a table that is not a dictionary or a value that is not text moves on to
        // the next language instead of failing.
        if (!strings || !strings->asDictionary()) continue;
        if (auto v = platform::find(*strings->asDictionary(), key); v && v->asString()) return *v->asString();
    }
    return key;
}

}  // namespace LocalizedStrings
