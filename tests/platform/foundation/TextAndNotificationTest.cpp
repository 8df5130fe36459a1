/*
 * Tests text helpers and the notification centre. It covers reading numbers at the limits of
 * double, UTF-16 length counting, percent decoding, and the depth bound on JSON replies. It also
 * covers observer removal whose clean-up calls back into the centre, and the bounded post history.
 * nestedArrays returns depth opening brackets followed by as many closing ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Strings.hpp"
#include "tests/support/AppHome.hpp"

namespace {

std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(TextNumbers, TooSmallReadsAsZeroAndTooLargeAsInfinity) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"1e-400", 0.0},         {"-1e-400", 0.0},      {"0.0001e-320", 0.0},
        {"123e-330", 0.0},       {"1e400", HUGE_VAL},   {"-1e400", -HUGE_VAL},
        {"0.001e312", HUGE_VAL}, {"2.5e-3", 0.0025},    {"  +7.5abc", 7.5},
        {"garbage", 0.0},        {"1e-99999999999999999999999", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Out-of-range values saturate: too small gives zero and too large gives an infinity of
        // the same sign. Leading spaces and a plus sign are skipped, reading stops at the first
        // unusable character, and text that holds no number gives 0.
        EXPECT_EQ(platform::strings::doubleValue(c.text), c.expected);
    }
}

// Text lengths as the phone counts them, in UTF-16 units.
TEST(TextLength, CountsUtf16UnitsWithSurrogatePairsAndBrokenBytes) {
    const struct {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"巡回赛", 3},
        {"\xF0\x9F\x98\x80", 2},       // one code point beyond U+FFFF
        {"a\xE4\xB8", 3},                // a cut-off sequence: each byte one unit
        {"\xFF\xC3\x28", 3},            // stray bytes
    };
    // The four bytes of a code point above U+FFFF count as a surrogate pair, two units; a cut-off
    // or stray byte counts as one unit.
    for (const auto& c : cases) EXPECT_EQ(platform::strings::utf16Length(c.text), c.units) << c.text;
}

TEST(TextPercentDecoding, EscapesBecomeBytesAndBrokenOnesStay) {
    struct Case {
        const char* text;
        std::string decoded;
    } cases[] = {
        {"a%20b%2Fc", "a b/c"}, {"%E4%B8%AD", "中"}, {"%zz%4", "%zz%4"}, {"end%41", "endA"}, {"%00x", std::string("\0x", 2)},
    };
    // Only a % followed by two hex digits is decoded; %zz and a trailing %4 stay as typed, and %00
    // yields a real NUL byte.
    for (const auto& c : cases) EXPECT_EQ(platform::strings::percentDecode(c.text), c.decoded) << c.text;
}

TEST(BoundedJson, RepliesNestedDeeperThanTheBoundAreRefused) {
    using platform::json::kMaxDepth;
    EXPECT_FALSE(platform::json::parse(nestedArrays(kMaxDepth)).is_discarded());
    EXPECT_TRUE(platform::json::parse(nestedArrays(kMaxDepth + 1)).is_discarded());
    // Exactly kMaxDepth levels pass and one more is refused; a reply nested 200,000 deep is also
    // refused.
    EXPECT_TRUE(platform::json::parse("{\"data\":" + nestedArrays(200000) + "}").is_discarded());
    // Brackets inside texts are text, escaped quotes included.
    auto text = platform::json::parse(R"({"a":"[[[{{\"[[[","b":[1]})");
    ASSERT_FALSE(text.is_discarded());
    // Only the object and the array count: the brackets inside the string, past its escaped quote,
    // add nothing, so the depth is 2.
    EXPECT_EQ(platform::json::nestingDepth(R"({"a":"[[[{{\"[[[","b":[1]})"), 2);
    EXPECT_TRUE(platform::json::parse("{\"a\":").is_discarded());
}

class NotificationCenterTest : public testsupport::AppHomeTest {};

// A handler whose destruction runs code that removes another observer (an
// owner's destructor, say) must not find the centre's lock still held.
TEST_F(NotificationCenterTest, DestroyingAnObserverMayRemoveAnotherObserver) {
    auto& center = platform::NotificationCenter::defaultCenter();
    struct OnDestroy {
        std::function<void()> run;
        ~OnDestroy() {
            if (run) run();
        }
    };
    enum class Removal { ById, ByOwner, OwnerGone, Reset };
    for (Removal removal : {Removal::ById, Removal::ByOwner, Removal::OwnerGone, Removal::Reset}) {
        SCOPED_TRACE(static_cast<int>(removal));
        auto other = center.addObserver("other", [](const platform::Notification&) {});
        auto hook = std::make_shared<OnDestroy>();
        hook->run = [&center, other] { center.removeObserver(other); };
        auto owner = std::make_shared<int>(0);
        auto id = center.addObserver("n", [hook](const platform::Notification&) {}, owner);
        // From here the registered handler is the hook's only owner, so whichever removal destroys
        // that handler runs removeObserver on other from inside the centre's own clean-up.
        hook.reset();
        switch (removal) {
            case Removal::ById: center.removeObserver(id); break;
            case Removal::ByOwner: center.removeObservers(owner.get()); break;
            case Removal::OwnerGone:
                // With the owner gone, it is the post to n that drops the observer, and with it
                // the handler.
                owner.reset();
                center.post("n");
                break;
            case Removal::Reset: center.reset(); break;
        }
        int calls = 0;
        center.addObserver("other", [&calls](const platform::Notification&) { ++calls; });
        center.post("other");
        EXPECT_EQ(calls, 1) << "the other observer is gone, the new one is called";
        center.reset();
    }
}

TEST_F(NotificationCenterTest, HistoryKeepsOnlyTheLatestPosts) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::size_t limit = platform::NotificationCenter::kHistoryLimit;
    for (std::size_t i = 0; i < limit + 50; ++i) center.post(i == limit + 49 ? "last" : "segment");
    auto history = center.history();
    ASSERT_EQ(history.size(), limit);
    EXPECT_EQ(history.back().name, "last");
    // Of limit + 50 posts only the last limit are kept: limit − 1 "segment" posts and then "last".
    // countPosted counts within that kept history.
    EXPECT_EQ(center.countPosted("segment"), limit - 1);
}
