/*
 * Picks the language the app runs in from the bundle's .lproj folders and the phone's preferred
 * languages, then derives the system back title from that language.
 */
#include "platform/ui/SystemTexts.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PreferredLanguages.hpp"

namespace platform::ui::system_texts {

namespace {

// Iteration stops at the first filesystem error, so a missing bundle gives an empty list. Sorting
// makes the fallback below independent of directory order.
std::vector<std::string> bundleLocalizations() {
    std::vector<std::string> names;
    std::error_code ec;
    const auto& bundle = Environment::current().bundle;
    for (auto it = std::filesystem::directory_iterator(bundle, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".lproj") names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Each preferred tag is tried, then trimmed at its last dash. With none matching, the
// alphabetically first localisation is used, else "en".
std::string appLanguage() {
    auto available = bundleLocalizations();
    for (auto tag : PreferredLanguages::get()) {
        // "zh-Hans-CN" is served by "zh-Hans", then by "zh".
        for (;;) {
            if (std::find(available.begin(), available.end(), tag) != available.end()) return tag;
            auto dash = tag.rfind('-');
            if (dash == std::string::npos) break;
            tag.erase(dash);
        }
    }
    return available.empty() ? "en" : available.front();
}

// Any "zh" variant, such as "zh-Hant", gets the Chinese title.
std::string back() { return appLanguage().starts_with("zh") ? "返回" : "Back"; }

}  // namespace platform::ui::system_texts
