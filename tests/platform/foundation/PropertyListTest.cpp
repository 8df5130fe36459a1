#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>

#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/AppHome.hpp"

using platform::Value;

class PropertyListTest : public testsupport::AppHomeTest {};

TEST_F(PropertyListTest, EveryKindSurvivesAFileRoundTrip) {
    platform::Dictionary d{
        {"bool", Value(true)},
        {"int", Value(-42)},
        {"big", Value(3000000000LL)},
        {"real", Value(0.25)},
        {"text", Value("比赛提醒")},
        {"data", Value(platform::Data{0, 1, 0xff})},
        {"date", Value(platform::Date{1700000000})},
        {"list", Value(platform::Array{Value(1), Value("a")})},
        {"nested", Value(platform::Dictionary{{"k", Value("v")}})},
    };
    auto path = home / "x.plist";
    ASSERT_TRUE(platform::plist::writeFileAtomically(path, Value(d)));
    auto back = platform::plist::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(d));
}

TEST_F(PropertyListTest, UnreadableFilesGiveNothingWithAnError) {
    platform::Error error;
    EXPECT_FALSE(platform::plist::readFile(home / "missing.plist", &error));
    EXPECT_FALSE(error.description.empty());
    std::FILE* f = std::fopen((home / "bad.plist").c_str(), "w");
    std::fputs("<plist><dict><key>a", f);
    std::fclose(f);
    EXPECT_FALSE(platform::plist::readFile(home / "bad.plist"));
}

TEST_F(PropertyListTest, AWriteThroughALoopOfLinksFailsWithAnError) {
    std::filesystem::create_symlink(home / "b", home / "a");
    std::filesystem::create_symlink(home / "a", home / "b");
    platform::Error error;
    EXPECT_FALSE(platform::plist::writeFileAtomically(home / "a" / "x" / "s.plist", platform::Value(1), &error));
    EXPECT_FALSE(error.description.empty());
}

TEST_F(PropertyListTest, UserDefaultsPersistAcrossLaunches) {
    platform::UserDefaults::standard().setObject("PIGEON_LAST_CHECKED_TIME_INTERVAL", Value(12.5));
    platform::shared::resetAll();
    EXPECT_DOUBLE_EQ(platform::UserDefaults::standard().doubleForKey("PIGEON_LAST_CHECKED_TIME_INTERVAL"), 12.5);
    platform::UserDefaults::standard().removeObject("PIGEON_LAST_CHECKED_TIME_INTERVAL");
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey("PIGEON_LAST_CHECKED_TIME_INTERVAL"));
}

TEST_F(PropertyListTest, DatesOutsideThe32BitRangeAreClampedNotOverflowed) {
    auto path = home / "dates.plist";
    platform::Array dates{Value(platform::Date{1e12}), Value(platform::Date{-1e12}),
                          Value(platform::Date{std::nan("")})};
    ASSERT_TRUE(platform::plist::writeFileAtomically(path, Value(dates)));
    auto back = platform::plist::readFile(path);
    ASSERT_TRUE(back && back->asArray());
    ASSERT_EQ(back->asArray()->size(), 3u);
    EXPECT_DOUBLE_EQ((*back->asArray())[0].asDate()->seconds, 978307200.0 + 2147483647.0);
}
