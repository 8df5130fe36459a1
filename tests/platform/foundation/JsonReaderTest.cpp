#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Json.hpp"

// The reader takes the fast road for valid replies and falls back to
// nlohmann's parser for the rest; either way a text must read exactly as
// nlohmann reads it: refused or not, the same values of the same kinds.
namespace {

using nlohmann::json;

void expectReadAsNlohmannDoes(const std::string& text) {
    json ours = platform::json::parse(text);
    json theirs = json::parse(text, nullptr, /*allow_exceptions=*/false);
    ASSERT_EQ(ours.is_discarded(), theirs.is_discarded()) << text;
    if (theirs.is_discarded()) return;
    EXPECT_EQ(ours, theirs) << text;
    // dump() shows the kinds too: 5 and 5.0, unsigned and signed.
    EXPECT_EQ(ours.dump(-1, ' ', false, json::error_handler_t::replace),
              theirs.dump(-1, ' ', false, json::error_handler_t::replace))
        << text;
}

}  // namespace

TEST(JsonReader, ReadsEveryTextAsNlohmannDoes) {
    const char* texts[] = {
        R"({"status":"200","data":[{"id":"101","view_count":7,"score":-2,"ratio":0.5,"on":true,"off":false,"x":null}]})",
        R"({"text":"\u00e9\ud83d\ude00 \"quoted\" \\ \/ \b\f\n\r\t","nul":"a\u0000b"})",
        R"({"a":1,"a":2})",                          // a repeated key keeps the last value
        "18446744073709551615",                       // the largest unsigned
        "18446744073709551616",                       // beyond 64 bits: a double
        "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
        "-0", "-0.0", "5", "5.0", "1E2", "1e-7", "1.5e-400",
        "1e400",                                      // out of range: refused
        "\xEF\xBB\xBF{\"bom\":1}",                    // a byte-order mark
        "[\"\\ud800\"]", "[\"\\udc00\\ud800\"]",       // lone surrogates
        "[\"\xff\"]", "[\"\xc3\"]", "{\"\xe4\xb8\":1}",  // broken UTF-8
        "[\"\x01\"]",                                 // a raw control character
        "[1] 2", "[1]]", "[1,]", "{\"a\":}", "01", "1.", "nul", "", "   ", "\"\"", "[]", "{}",
    };
    for (const char* text : texts) expectReadAsNlohmannDoes(text);
}

TEST(JsonReader, ReadsTextsInPaddedBuffersWhereTheyLieAndKeepsTheBoundAfterALargeReply) {
    std::string reply = R"({"data":[1,2,3]})";
    reply.reserve(reply.size() + platform::json::kPadding);
    EXPECT_EQ(platform::json::parse(reply, reply.capacity()), json::parse(reply));
    // A buffer said to be shorter than the padding is copied first: same answer.
    EXPECT_EQ(platform::json::parse(reply, reply.size()), json::parse(reply));

    // A reply larger than what the reader keeps between replies, then the bound.
    std::string large = "[";
    while (large.size() < 3 * 1024 * 1024) large += R"({"id":"12345","title":"集锦"},)";
    large += "0]";
    EXPECT_EQ(platform::json::parse(large).size(), json::parse(large).size());
    const int bound = platform::json::kMaxDepth;
    std::string deep = std::string(bound, '[') + std::string(bound, ']');
    EXPECT_FALSE(platform::json::parse(deep).is_discarded());
    EXPECT_TRUE(platform::json::parse("[" + deep + "]").is_discarded());
    // The reader grows for a reply larger than any before it, bound unchanged.
    const std::string spaces(512 * 1024, ' ');
    EXPECT_FALSE(platform::json::parse(spaces + deep).is_discarded());
    EXPECT_TRUE(platform::json::parse(spaces + "[" + deep + "]").is_discarded());
}

TEST(JsonReader, ValuesAreCountedWithoutParsingNeverTooFew) {
    const struct {
        const char* text;
        std::size_t atLeast;
    } cases[] = {
        {"", 0}, {"5", 1}, {"[]", 1}, {"[{},{},{}]", 4}, {R"({"a":1,"b":[2,3]})", 5},
        {R"(["a,b,[{", "\",{"])", 3},  // commas and brackets in strings do not count
    };
    for (const auto& c : cases) {
        EXPECT_GE(platform::json::valueCount(c.text), c.atLeast) << c.text;
        EXPECT_LE(platform::json::valueCount(c.text), 2 * c.atLeast + 1) << c.text;
    }
}

TEST(JsonReader, RepliesInFlightShareOneBuildBudget) {
    using platform::json::BuildShare;
    // Texts whose values are estimated at about 60% of the budget each.
    std::string large = "[0";
    while (large.size() < platform::json::kBuildBudgetBytes / platform::json::kValueBytes * 6 / 10 * 2) large += ",0";
    large += "]";
    auto first = std::make_unique<BuildShare>();
    ASSERT_TRUE(first->take(large));
    EXPECT_EQ(BuildShare::inUse(), first->bytes());
    BuildShare second;
    EXPECT_FALSE(second.take(large));  // while the first is held
    EXPECT_EQ(second.bytes(), 0u);
    first.reset();
    EXPECT_EQ(BuildShare::inUse(), 0u);
    EXPECT_TRUE(second.take(large));
}
