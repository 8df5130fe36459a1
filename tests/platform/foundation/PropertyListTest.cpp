/*
 * Tests the property-list reader and writer, and the user defaults kept through them, in the app
 * home the AppHomeTest fixture provides. Values of every kind must come back whole. Missing,
 * truncated, NUL-bearing and deeply nested files must read as nothing rather than abort, and a
 * write through a symlink loop must fail with an error. Defaults must survive a shared reset, and
 * an unreadable defaults file must be kept aside. Two helpers build binary and XML lists of a
 * chosen depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Files.hpp"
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
    // Written atomically and read back, the whole dictionary must compare equal as one value, so
    // each kind keeps both its type and its contents.
    ASSERT_TRUE(platform::plist::writeFileAtomically(path, Value(d)));
    auto back = platform::plist::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(d));
}

TEST_F(PropertyListTest, UnreadableFilesGiveNothingWithAnError) {
    platform::Error error;
    // A missing file yields an empty result and fills the error's description; a file cut off
    // inside a key also reads as nothing.
    EXPECT_FALSE(platform::plist::readFile(home / "missing.plist", &error));
    EXPECT_FALSE(error.description.empty());
    std::FILE* f = std::fopen((home / "bad.plist").c_str(), "w");
    std::fputs("<plist><dict><key>a", f);
    std::fclose(f);
    EXPECT_FALSE(platform::plist::readFile(home / "bad.plist"));
}

TEST_F(PropertyListTest, AWriteThroughALoopOfLinksFailsWithAnError) {
    // a and b point at each other, so resolving a/x for the write can never end; the write must
    // return false with a description rather than loop.
    std::filesystem::create_symlink(home / "b", home / "a");
    std::filesystem::create_symlink(home / "a", home / "b");
    platform::Error error;
    EXPECT_FALSE(platform::plist::writeFileAtomically(home / "a" / "x" / "s.plist", platform::Value(1), &error));
    EXPECT_FALSE(error.description.empty());
}

TEST_F(PropertyListTest, UserDefaultsPersistAcrossLaunches) {
    platform::UserDefaults::standard().setObject("PIGEON_LAST_CHECKED_TIME_INTERVAL", Value(12.5));
    // Resetting the shared objects makes the next standard() load from disk, so the value seen
    // here is the one that was persisted.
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
    // Only the first, too-late date is checked: it comes back as 978307200 plus 2147483647, the
    // largest signed 32-bit count, rather than as a wrapped value.
    EXPECT_DOUBLE_EQ((*back->asArray())[0].asDate()->seconds, 978307200.0 + 2147483647.0);
}

namespace {

// A binary property list of `depth` arrays, each holding the next, the
// innermost holding `leaf` (an ASCII text object) when given.
std::string nestedBinaryPlist(std::size_t depth, const std::string* leaf = nullptr) {
    // Layout: header, the objects in order, a table of 4-byte object offsets, then a 32-byte
    // trailer. For depth 1 and leaf "ok", the array takes 5 bytes at offset 8, the text 5 bytes at
    // 13, and the table starts at 18.
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    const std::size_t count = depth + (leaf ? 1 : 0);
    auto be = [&](std::uint64_t v, int size) {
        for (int k = size - 1; k >= 0; --k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    for (std::size_t i = 0; i < depth; ++i) {
        offsets.push_back(out.size());
        bool last = i + 1 == depth;
        if (last && !leaf) {
            out.push_back(static_cast<char>(0xa0));
        } else {
            // An array of one element: its marker byte, then a 4-byte reference to object i + 1,
            // which is the next array or the leaf.
            out.push_back(static_cast<char>(0xa1));
            be(i + 1, 4);
        }
    }
    if (leaf) {
        offsets.push_back(out.size());
        out.push_back(static_cast<char>(0x5f));
        out.push_back(static_cast<char>(0x10));
        out.push_back(static_cast<char>(leaf->size()));
        out += *leaf;
    }
    std::uint64_t table = out.size();
    for (auto o : offsets) be(o, 4);
    // Trailer: six unused bytes and the two sizes, then the object count, top object index 0 and
    // the table offset, each 8 bytes.
    out.append(6, '\0');
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    be(count, 8);
    be(0, 8);
    be(table, 8);
    return out;
}

std::string nestedXmlPlist(std::size_t depth) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i) out += "<array>";
    for (std::size_t i = 0; i < depth; ++i) out += "</array>";
    return out + "</plist>";
}

// Key and text are spliced in unescaped, so raw NULs and character references reach the parser
// exactly as given.
std::string xmlDictWith(const std::string& key, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>" + key +
           "</key><string>" + text + "</string></dict></plist>";
}

}  // namespace

// A NUL in a text makes libplist abort and deep nesting overflows the stack:
// such files read as unreadable instead, whatever their form.
TEST_F(PropertyListTest, TextsWithNulAndVeryDeepNestingAreUnreadableNotFatal) {
    const std::string nul("a\0b", 3);
    const std::string ok("ok");
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"NUL byte in an XML string", xmlDictWith("k", nul), false},
        {"NUL byte in an XML key", xmlDictWith(nul, "v"), false},
        {"decimal reference to NUL", xmlDictWith("k", "a&#0;b"), false},
        {"hex reference to NUL in a key", xmlDictWith("a&#x000;", "v"), false},
        {"NUL in a binary ASCII string", nestedBinaryPlist(1, &nul), false},
        {"XML nested 200,000 deep", nestedXmlPlist(200000), false},
        {"binary nested 200,000 deep", nestedBinaryPlist(200000), false},
        {"XML nested 100 deep", nestedXmlPlist(100), true},
        {"binary nested 100 deep with a text", nestedBinaryPlist(100, &ok), true},
        {"references to other characters", xmlDictWith("k", "&#10;&#x41;"), true},
    };
    // Each case writes raw bytes to the same path with the plain file writer, then asks only
    // whether the reader returned a value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = home / "case.plist";
        ASSERT_TRUE(platform::files::writeAtomically(path, c.bytes));
        EXPECT_EQ(platform::plist::readFile(path).has_value(), c.readable);
    }
}

TEST_F(PropertyListTest, UnreadableUserDefaultsAreKeptAsideNotOverwritten) {
    // Before the defaults are first used, their file is replaced with a list whose string holds a
    // raw NUL.
    auto path = env().library() / "Preferences" / "defaults.plist";
    const std::string bad = xmlDictWith("deviceToken", std::string("x\0y", 3));
    ASSERT_TRUE(platform::files::writeAtomically(path, bad));
    platform::UserDefaults::standard().setObject("noComment3G", Value(true));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("noComment3G"));
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path())) {
        // The unreadable file must be kept exactly once under the corrupt- prefix, byte for byte,
        // instead of being overwritten by the new save.
        if (e.path().filename().string().starts_with("defaults.plist.corrupt-")) {
            ++aside;
            EXPECT_EQ(platform::files::readAll(e.path()).value_or(""), bad);
        }
    }
    EXPECT_EQ(aside, 1);
}
