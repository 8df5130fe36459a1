#pragma once
#include <string>
#include <vector>

namespace platform {

// The user's preferred languages, most wanted first, as language tags
// ("zh-Hans", "en"). Read from the machine's locale settings unless a test
// or the app sets them; a shared reset returns to the machine's list.
class PreferredLanguages {
public:
    static std::vector<std::string> get();
    static void set(std::vector<std::string> languages);

    // The machine's list from $LANGUAGE (colon-separated) or $LANG, e.g.
    // "zh_CN.UTF-8" -> "zh-Hans", "en_US" -> "en-US"; "en" when neither says.
    static std::vector<std::string> fromEnvironment();
    // One POSIX locale name as a language tag; empty for "C"/"POSIX"/"".
    static std::string tagForLocaleName(const std::string& name);
};

}  // namespace platform
