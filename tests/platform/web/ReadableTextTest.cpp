/*
 * Checks readableText, which turns a parsed page into an ordered list of headings, paragraphs and
 * links, and the bounds on how many blocks it returns and on how long the text of each block may
 * be.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/HtmlDocument.hpp"
#include "platform/web/ReadableText.hpp"

using platform::HtmlDocument;
using platform::ReadableText;
using platform::TextBlock;
using Kind = TextBlock::Kind;

namespace {

// Only a heading carries a level and only a link carries an address; for the other kinds those
// fields stay 0 or empty.
TextBlock heading(int level, std::string text) { return {Kind::Heading, level, std::move(text), {}}; }
TextBlock para(std::string text) { return {Kind::Paragraph, 0, std::move(text), {}}; }
TextBlock linkLine(std::string text, std::string href) { return {Kind::Link, 0, std::move(text), std::move(href)}; }

}  // namespace

TEST(ReadableTextTest, APageReadsAsHeadingsParagraphsAndLinksInOrder) {
    struct Case {
        const char* name;
        std::string html;
        std::vector<TextBlock> expected;
    } cases[] = {
        {"blocks in document order, white space collapsed",
         "<title>T</title><h1> 隐私\n政策 </h1><p>第一段\n  文字</p><h2>二</h2><div>块 <b>粗</b>体</div>",
         {heading(1, "隐私 政策"), para("第一段 文字"), heading(2, "二"), para("块 粗体")}},
        {"a link in a paragraph is a line of its own",
         "<p>看 <a href='/v/1.html'>第一个</a> 或者 <a href=\"v/2.html\"> 第二个 </a></p>",
         {para("看"), linkLine("第一个", "/v/1.html"), para("或者"), linkLine("第二个", "v/2.html")}},
        {"a link's words run on across its blocks; a picture reads by its alt text",
         "<ul><li><a href='a'><div>上一场</div><div>回放</div></a></li><li><a href='b'><img alt='海报'></a></li></ul>",
         {linkLine("上一场 回放", "a"), linkLine("海报", "b")}},
        {"a link with no words reads as its address; an anchor without one is text",
         "<a href='http://x.example/p'></a><a name='top'>顶部</a>",
         {linkLine("http://x.example/p", "http://x.example/p"), para("顶部")}},
        {"scripts, styles, players and the head give no text",
         "<head><style>p{}</style><script>var a='x'</script></head><body><script>1</script>"
         "<video src='m.mp4'>不支持</video><p>留下</p><noscript>无脚本</noscript></body>",
         {para("留下"), para("无脚本")}},
        {"line breaks end a line",
         "<p>一<br>二</p><table><tr><td>甲</td><td>乙</td></tr></table>",
         {para("一"), para("二"), para("甲"), para("乙")}},
        {"nothing to read", "<title>only a title</title>   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole block lists are compared, so kinds, levels, texts, addresses and order must all
        // match.
        EXPECT_EQ(HtmlDocument::parse(c.html).readableText(), c.expected);
    }
}

TEST(ReadableTextTest, AHugePageIsBoundedInLinesAndInTheLengthOfEach) {
    std::string many;
    // Fifty paragraphs more than the block cap.
    for (std::size_t i = 0; i < ReadableText::kMaxBlocks + 50; ++i) many += "<p>行" + std::to_string(i) + "</p>";
    const auto lines = HtmlDocument::parse(many).readableText();
    ASSERT_EQ(lines.size(), ReadableText::kMaxBlocks);
    // The last block kept is paragraph kMaxBlocks - 1, so the earliest paragraphs are kept and the
    // extra ones are dropped.
    EXPECT_EQ(lines.back().text, "行" + std::to_string(ReadableText::kMaxBlocks - 1));

    // A long paragraph of three-byte characters is cut on a character's edge.
    std::string longText;
    // kMaxBlockBytes characters of three bytes each make three times the byte cap, after a
    // one-byte leading "a".
    for (std::size_t i = 0; i < ReadableText::kMaxBlockBytes; ++i) longText += "中";
    const auto cut = HtmlDocument::parse("<p>a" + longText + "</p><p>next</p>").readableText();
    ASSERT_EQ(cut.size(), 2u);
    const std::string& text = cut[0].text;
    // Three bytes beyond the cap are allowed, which is the size of the UTF-8 ellipsis.
    EXPECT_LE(text.size(), ReadableText::kMaxBlockBytes + 3);
    ASSERT_TRUE(text.ends_with("…"));
    // Strips the leading "a" and the ellipsis; a remaining length divisible by three, made only of
    // that character, means the cut fell between characters.
    const std::string body = text.substr(1, text.size() - 1 - std::string("…").size());
    EXPECT_EQ(body.size() % 3, 0u) << "whole characters only";
    EXPECT_EQ(body.find_first_not_of("中"), std::string::npos);
    // The cut ends only its own block, and the next paragraph still reads whole.
    EXPECT_EQ(cut[1].text, "next");
}
