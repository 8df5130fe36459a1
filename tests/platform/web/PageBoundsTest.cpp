// What a hostile page may cost the parse: past a bound it is not read at
// all (and the web view fails it as a page it cannot decode).
#include <gtest/gtest.h>

#include <chrono>

#include "platform/web/BoundedGumboParse.hpp"
#include "platform/web/HtmlDocument.hpp"
#include "platform/web/PageScript.hpp"

using platform::BoundedGumboParse;
using platform::HtmlDocument;

namespace {

// The video comes first in every page, so this script shows whether anything of the page was read
// at all.
const char* kVideo = "document.getElementsByTagName('video')[0].src;";

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Builds n numbered attributes; for example, attributes(3) is " a0 a1 a2", and the "/=" prefix
// gives names that start with '='.
std::string attributes(std::size_t n, const std::string& prefix = " a") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += prefix + std::to_string(i);
    return out;
}

}  // namespace

TEST(PageBoundsTest, APagePastABoundIsNotReadAndOneWithinIsReadWhole) {
    // The attribute cases sit exactly at this bound and one past it.
    const std::size_t most = HtmlDocument::kMaxAttributesPerTag;
    struct Case {
        const char* what;
        std::string body;
        const char* refusal;  // "" when the page is read
    } cases[] = {
        {"a parse error per end tag under a deep stack (none kept)",
         repeat("<div>", 1000) + repeat("</x>", 100000), ""},
        {"as many attributes as a tag may have", "<div" + attributes(most) + ">", ""},
        {"one attribute more", "<div" + attributes(most + 1) + ">", "attributes"},
        {"attributes with values", "<div" + attributes(most + 1, " a=\"v\" b") + ">", "attributes"},
        {"names that start with '='", "<div" + attributes(most + 1, "/=") + ">", "attributes"},
        {"a tag left open at the end", "<p>" + std::string("<div") + attributes(most + 1), "attributes"},
        {"more tags than a page may have", repeat("<i>", HtmlDocument::kMaxTags + 1), "tags"},
        {"tags inside a comment do not count", "<!--" + repeat("<i>", HtmlDocument::kMaxTags + 1) + "-->", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // When the page is read whole, its video resolves against the page address; when it is
        // refused, the document holds no video, not even the one before the offending part.
        const std::string html = "<video src='top.mp4'></video>" + c.body;
        auto doc = HtmlDocument::parse(html);
        if (*c.refusal) {
            EXPECT_NE(doc.refusal().find(c.refusal), std::string::npos) << doc.refusal();
            EXPECT_EQ(doc.firstElement("video"), nullptr);
        } else {
            EXPECT_EQ(doc.refusal(), "");
            EXPECT_EQ(platform::evaluatePageScript(kVideo, doc, "http://127.0.0.1/p.html"), "http://127.0.0.1/top.mp4");
        }
    }
}

TEST(PageBoundsTest, TheParseStopsAtItsMemoryBudgetItsDeadlineOrWhenParsesAreStopped) {
    const std::string page = repeat("<div class='row'><span>text</span></div>", 5000);
    using std::chrono::seconds;
    {
        // 64 << 20 is 64 MiB with a 60 second deadline; a peak above 64 KiB shows that this page
        // cannot fit the small budget below.
        BoundedGumboParse roomy(64 << 20, seconds(60));
        ASSERT_NE(roomy.parse(page), nullptr);
        EXPECT_GT(roomy.peakBytes(), 64u << 10);
        EXPECT_LE(roomy.peakBytes(), 64u << 20);
    }
    {
        BoundedGumboParse small(64 << 10, seconds(60));
        EXPECT_EQ(small.parse(page), nullptr);
        EXPECT_NE(small.reason().find("memory"), std::string::npos) << small.reason();
        // The peak never passes the budget, so the parse stops before it uses more, not after.
        EXPECT_LE(small.peakBytes(), 64u << 10);
    }
    {
        // A zero deadline has already passed when the parse begins, and the reason says the parse
        // took longer.
        BoundedGumboParse late(64 << 20, seconds(0));
        EXPECT_EQ(late.parse(page), nullptr);
        EXPECT_NE(late.reason().find("longer"), std::string::npos) << late.reason();
    }
    HtmlDocument::stopParsing(true);
    auto doc = HtmlDocument::parse("<video src='a.mp4'></video>");
    // Turned off again before the checks, so a failed expectation cannot leave every later parse
    // refused.
    HtmlDocument::stopParsing(false);
    EXPECT_NE(doc.refusal().find("exit"), std::string::npos) << doc.refusal();
    // Once parsing is allowed again, the same page parses with no refusal.
    EXPECT_EQ(HtmlDocument::parse("<video src='a.mp4'></video>").refusal(), "");
}
