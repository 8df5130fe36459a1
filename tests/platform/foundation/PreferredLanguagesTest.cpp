/*
 * Checks that machine locale names turn into language tags, and that a language list set by hand
 * holds until the shared state is reset, when the list read from the environment returns.
 */
#include "platform/foundation/PreferredLanguages.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/Environment.hpp"

namespace {

using platform::PreferredLanguages;

TEST(PreferredLanguagesTest, MachineLocaleNamesBecomeLanguageTags) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh_CN.UTF-8", "zh-Hans"}, {"zh_TW.Big5", "zh-Hant"}, {"zh_HK", "zh-Hant"}, {"en_US.UTF-8", "en-US"},
        {"de_DE@euro", "de-DE"},    {"fr", "fr"},               {"C.UTF-8", ""},    {"POSIX", ""},
        {"", ""},
    };
    // Encoding and @ suffixes are dropped, Chinese regions pick Hans or Hant, and C, POSIX or an
    // empty name give no tag.
    for (auto [name, tag] : cases) EXPECT_EQ(PreferredLanguages::tagForLocaleName(name), tag) << name;
}

TEST(PreferredLanguagesTest, ASetListHoldsUntilTheSharedReset) {
    PreferredLanguages::set({"zh-Hans", "en"});
    EXPECT_EQ(PreferredLanguages::get(), (std::vector<std::string>{"zh-Hans", "en"}));
    platform::shared::resetAll();
    EXPECT_EQ(PreferredLanguages::get(), PreferredLanguages::fromEnvironment());
    EXPECT_FALSE(PreferredLanguages::get().empty());
}

}  // namespace
