/*
 * Returns the language list given to set(), or else one worked out afresh from LANGUAGE or LANG on
 * each get. A single mutex guards the choice, and the first set registers a shared reset hook that
 * clears it again.
 */
#include "platform/foundation/PreferredLanguages.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Strings.hpp"

namespace platform {

namespace {
std::mutex& guard() {
    static std::mutex m;
    return m;
}
std::optional<std::vector<std::string>>& chosen() {
    // Allocated and never freed.
    static auto* c = new std::optional<std::vector<std::string>>();
    return *c;
}
}  // namespace

std::string PreferredLanguages::tagForLocaleName(const std::string& name) {
    // Drops the codeset and modifier: "zh_CN.UTF-8" becomes "zh_CN", "sr_RS@latin" becomes
    // "sr_RS".
    std::string n = name.substr(0, name.find_first_of(".@"));
    if (n.empty() || n == "C" || n == "POSIX") return "";
    for (auto& c : n) {
        if (c == '_') c = '-';
    }
    // Chinese is localised by script, not by region.
    if (n == "zh-CN" || n == "zh-SG") return "zh-Hans";
    if (n == "zh-TW" || n == "zh-HK" || n == "zh-MO") return "zh-Hant";
    return n;
}

std::vector<std::string> PreferredLanguages::fromEnvironment() {
    std::vector<std::string> out;
    auto add = [&](const std::string& name) {
        auto tag = tagForLocaleName(strings::trim(name));
        if (!tag.empty()) out.push_back(tag);
    };
    // LANG is read only when LANGUAGE yields no tag at all; LANGUAGE="C", for example, falls
    // through to LANG.
    if (const char* l = std::getenv("LANGUAGE"); l && *l) {
        for (auto& part : strings::split(l, ':')) add(part);
    }
    if (out.empty()) {
        if (const char* l = std::getenv("LANG"); l && *l) add(l);
    }
    if (out.empty()) out.push_back("en");
    return out;
}

std::vector<std::string> PreferredLanguages::get() {
    std::lock_guard lock(guard());
    // The list is copied out while the lock is held.
    return chosen() ? *chosen() : fromEnvironment();
}

void PreferredLanguages::set(std::vector<std::string> languages) {
    static std::once_flag registered;
    // Registered once, on the first set, so a later shared reset returns get() to the environment.
    std::call_once(registered, [] {
        shared::onReset([] {
            std::lock_guard lock(guard());
            chosen().reset();
        });
    });
    std::lock_guard lock(guard());
    chosen() = std::move(languages);
}

}  // namespace platform
