/*
 * Runs evaluatePageScript over parsed HtmlDocuments to pin down which script texts it answers and
 * how element addresses resolve against the page address or a base element. Further tests cover
 * the document title, the decoding of other character sets to UTF-8, and the nesting limit, where
 * readableLength gives how many bytes of a page are read before it is cut.
 */
#include <gtest/gtest.h>

#include "platform/web/HtmlDocument.hpp"
#include "platform/web/PageScript.hpp"

using platform::HtmlDocument;

namespace {
const char* kVideo = "document.getElementsByTagName('video')[0].src;";
const char* kSource = "document.getElementsByTagName('source')[0].src;";
// The port and the /videos/12/ directory make relative, root-relative and "../" sources resolve to
// different addresses.
const std::string kPage = "http://127.0.0.1:8080/videos/12/page.html";

std::string run(const std::string& html, const std::string& script, const std::string& address = kPage) {
    return platform::evaluatePageScript(script, HtmlDocument::parse(html), address);
}
}  // namespace

TEST(PageScriptTest, StreamAddressScriptsAnswerTheFirstElementResolvedAgainstThePage) {
    struct Case {
        const char* html;
        const char* script;
        const char* expected;
    } cases[] = {
        {"<video src='clip.mp4'></video><video src='second.mp4'></video>", kVideo,
         "http://127.0.0.1:8080/videos/12/clip.mp4"},
        {"<video><source src='/media/a.m3u8' type='application/x-mpegURL'></video>", kVideo, ""},
        {"<video><source src='/media/a.m3u8'></video>", kSource, "http://127.0.0.1:8080/media/a.m3u8"},
        {"<p>no media here</p>", kVideo, ""},
        {"<p>no media here</p>", kSource, ""},
        {"<VIDEO SRC='../up.mp4'></VIDEO>", kVideo, "http://127.0.0.1:8080/videos/up.mp4"},
        {"<video src='  //cdn.example.com/x.mp4 '></video>", kVideo, "http://cdn.example.com/x.mp4"},
        {"<video src=''></video>", kVideo, ""},
        {"<video src='https://other.example/v.mp4?a=1&amp;b=2'></video>", kVideo,
         "https://other.example/v.mp4?a=1&b=2"},
        {"<head><base href='http://media.example/root/'></head><video src='v.mp4'></video>", kVideo,
         "http://media.example/root/v.mp4"},
        {"<template><video src='hidden.mp4'></video></template>", kVideo, ""},
        {"<img src='a.png'>", "document.getElementsByTagName('img')[0].src;",
         "http://127.0.0.1:8080/videos/12/a.png"},
        {"<div src='a.png'></div>", "document.getElementsByTagName('div')[0].src;", ""},
        // Built by a page script: nothing runs here, so there is no element.
        {"<script>document.body.innerHTML='<video src=x.mp4>'</script>", kVideo, ""},
    };
    // The first matching element answers. A video with no src of its own answers "" even with a
    // source inside it. Tag and attribute names match in any case. A src is trimmed, a
    // protocol-relative one takes the page's scheme, and entities are decoded. A base href
    // replaces the page address. Template content, markup built by a script and a src on a div
    // give nothing.
    for (auto& c : cases) EXPECT_EQ(run(c.html, c.script), c.expected) << c.html;
}

TEST(PageScriptTest, ScriptTextVariantsAndUnknownScripts) {
    std::string html = "<title>T</title><video src='a.mp4'></video>";
    std::string resolved = "http://127.0.0.1:8080/videos/12/a.mp4";
    // Double quotes, inner spaces and a missing semicolon are all accepted as the same script.
    EXPECT_EQ(run(html, "document.getElementsByTagName(\"video\")[0].src"), resolved);
    EXPECT_EQ(run(html, "  document.getElementsByTagName( 'video' )[0].src ;  "), resolved);
    EXPECT_EQ(run(html, "document.title;"), "T");
    // Index 1 finds nothing because the page has one video; currentSrc and every other script text
    // here answer "".
    EXPECT_EQ(run(html, "document.getElementsByTagName('video')[1].src;"), "");
    EXPECT_EQ(run(html, "document.getElementsByTagName('video')[0].currentSrc;"), "");
    EXPECT_EQ(run(html, "alert(document.title)"), "");
    EXPECT_EQ(run(html, "document.readyState"), "");
    EXPECT_EQ(run(html, ""), "");
}

TEST(PageScriptTest, RelativeSourceOnAPageWithoutAnAbsoluteAddressIsAnsweredAsWritten) {
    // about:blank gives no absolute base, so a relative src comes back as written, while an
    // absolute one is kept unchanged.
    EXPECT_EQ(run("<video src='a.mp4'></video>", kVideo, "about:blank"), "a.mp4");
    EXPECT_EQ(run("<video src='http://h/a.mp4'></video>", kVideo, "about:blank"), "http://h/a.mp4");
}

TEST(PageScriptTest, TitleIsTheFirstHtmlTitleWithWhiteSpaceCollapsed) {
    // Only the first title counts, with inner runs of white space made one space and both ends
    // trimmed; a title inside svg is not the page's title.
    EXPECT_EQ(HtmlDocument::parse("<title>\n  Match   day \t</title><title>second</title>").title(), "Match day");
    EXPECT_EQ(HtmlDocument::parse("<svg><title>icon</title></svg><title>Page</title>").title(), "Page");
    EXPECT_EQ(HtmlDocument::parse("<p>untitled</p>").title(), "");
    EXPECT_EQ(HtmlDocument::parse("<title>A &amp; B</title>").title(), "A & B");
}

TEST(PageScriptTest, PagesInOtherCharacterSetsAreReadAsUtf8) {
    // "比赛" in GBK.
    std::string gbk = "<title>\xB1\xC8\xC8\xFC</title>";
    // The charset comes from the content type; when the content type names none, the meta charset
    // in the bytes is used.
    EXPECT_EQ(HtmlDocument::parse(HtmlDocument::decodeToUtf8(gbk, "text/html; charset=GBK")).title(), "比赛");
    std::string withMeta = "<meta charset=\"gb2312\">" + gbk;
    EXPECT_EQ(HtmlDocument::parse(HtmlDocument::decodeToUtf8(withMeta, "text/html")).title(), "比赛");
    EXPECT_EQ(HtmlDocument::decodeToUtf8("<title>比赛</title>", "text/html; charset=utf-8"), "<title>比赛</title>");
    // An unknown charset name leaves the bytes as they are.
    EXPECT_EQ(HtmlDocument::decodeToUtf8("x", "text/html; charset=no-such-set"), "x");
    // Bytes that are not GBK are dropped; the rest is still read.
    std::string broken = "<title>\xB1\xC8\xFF\xC8\xFC</title>\xFF";
    EXPECT_EQ(HtmlDocument::parse(HtmlDocument::decodeToUtf8(broken, "text/html; charset=GBK")).title(), "比赛");
}

// 200000 open divs pass the nesting limit, so the source after them is not read, while the title
// and the video before them are; the "<div>" strings and "a<b" inside the script must not count
// toward depth.
TEST(PageScriptTest, AbsurdlyDeepPageIsReadUpToTheNestingLimit) {
    std::string html = "<title>Deep</title><script>if (a<b) x='<div><div>';</script><video src='top.mp4'></video>";
    for (int i = 0; i < 200000; ++i) html += "<div>";
    html += "<source src='buried.mp4'>";
    auto doc = HtmlDocument::parse(html);
    EXPECT_EQ(doc.title(), "Deep");
    EXPECT_EQ(platform::evaluatePageScript(kVideo, doc, kPage), "http://127.0.0.1:8080/videos/12/top.mp4");
    EXPECT_EQ(platform::evaluatePageScript(kSource, doc, kPage), "");

    // A real page's depth is well inside the limit, long flat lists included.
    std::string list = "<ul>";
    // Each new li closes the one before it, so 5000 items stay at one depth and the video after
    // the list is still read.
    for (int i = 0; i < 5000; ++i) list += "<li><b>item</b>";
    list += "</ul><div><div><video src='end.mp4'></video></div></div>";
    EXPECT_EQ(platform::evaluatePageScript(kVideo, HtmlDocument::parse(list), kPage),
              "http://127.0.0.1:8080/videos/12/end.mp4");
}

namespace {

std::string repeat(const std::string& unit, int times) {
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

}  // namespace

// Each construct that once fooled the depth count, and each that must stay
// flat: a page of it either is cut where it goes too deep (the element
// after it is not read) or is read to its end.
TEST(PageScriptTest, NestingLimitHoldsForEveryConstructAndFlatPagesAreReadWhole) {
    struct Case {
        const char* what;
        std::string body;
        bool readWhole;
    };
    // Large enough that any construct which really nests goes past the limit.
    const int n = 20000;
    const Case cases[] = {
        {"elements written self-closing", repeat("<div/>", n), false},
        {"empty comments \"<!-->\"", repeat("<!--><div>", n) + "<!-- -->", false},
        {"comments ended by \"--!>\"", repeat("<!-- x --!><div>", n) + "-->", false},
        {"svg title is no raw text", "<svg><title>" + repeat("<div>", n), false},
        {"unquoted '/' before '>' in svg", "<svg>" + repeat("<g href=/a/>", n), false},
        {"svg ended by a paragraph, then self-closed divs", "<svg><p>" + repeat("<div/>", n), false},
        {"a style in math is no raw text", "<math><title><style>" + repeat("<g>", n) + "</style>", false},
        {"quoted '>' hides an end tag", repeat("<div><span title='></div>'>", n), false},
        {"style ignored in a select", "<select><style></select>" + repeat("<div>", n) + "</style>", false},
        {"formatting closed by a paragraph is rebuilt",
         [] {
             // Two paragraphs each open 600 b elements with distinct ids, so no two count as the
             // same formatting element, and this page is expected to be cut.
             std::string page;
             for (int batch = 0; batch < 2; ++batch) {
                 page += "<p>";
                 for (int i = 0; i < 600; ++i) page += "<b id=" + std::to_string(batch * 1000 + i) + ">";
                 page += "</p>";
             }
             return page;
         }(),
         false},
        {"unclosed list items", "<ul>" + repeat("<li><b>item</b>", n) + "</ul>", true},
        {"unclosed paragraphs with formatting", repeat("<p><font size=2>text", n), true},
        {"table cells with unclosed formatting",
         "<table>" + repeat("<tr><td><font size=2>cell</td><td><a href='/x'>y</td>", n / 4) + "</table>", true},
        {"icons of self-closed svg paths", repeat("<svg><path d='M0 0'/><path/></svg>", n), true},
        {"markup inside scripts and comments", repeat("<script>s='<div><div>'</script><!-- <div> -->", n), true},
        {"closed divs", repeat("<div><span>a</span></div>", n), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The video before the body and the source after it mark each page's start and end;
        // readableLength returns the number of bytes read, which equals the page size only when
        // nothing is cut.
        const std::string html = "<video src='top.mp4'></video>" + c.body + "<source src='end.mp4'>";
        const std::size_t read = HtmlDocument::readableLength(html);
        if (c.readWhole) {
            EXPECT_EQ(read, html.size());
        } else {
            EXPECT_LT(read, html.size());
        }
    }
    // Parsed, a cut page has what came before the cut and nothing after it.
    auto doc = HtmlDocument::parse("<video src='top.mp4'></video>" + repeat("<div/>", n) + "<source src='x'>");
    EXPECT_EQ(platform::evaluatePageScript(kVideo, doc, kPage), "http://127.0.0.1:8080/videos/12/top.mp4");
    EXPECT_EQ(platform::evaluatePageScript(kSource, doc, kPage), "");
}
