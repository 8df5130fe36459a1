// The page parse the web view runs (platform::HtmlDocument, on gumbo;
// gumbo's bare parse alongside) against libxml2's HTML parser on the same pages: the sample server's
// video pages, a 1 MiB page (as bench_VideoPageBench serves) and the
// tricky pages of the page-script tests. First it prints, for each page,
// whether both give the same answers to the web view's two scripts (the
// first <video>'s and <source>'s src, and the title); then the times.
// libxml2 walks its tree as HtmlDocument walks gumbo's: the same work.
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "SampleServerRun.hpp"
#include "platform/web/HtmlDocument.hpp"

namespace {

// What the web view's two scripts read from a page; the defaulted == compares all three, so a
// missing src and an empty one count as different.
struct Answers {
    std::optional<std::string> video, source;
    std::string title;
    bool operator==(const Answers&) const = default;
};

// Drops leading and trailing whitespace and turns each inner run of the five HTML whitespace
// characters into one space: "  a \n\t b " becomes "a b". A pending space is written only before
// the next other character, and is set only once out has text.
std::string collapse(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
        } else {
            if (space) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
    }
    return out;
}

Answers viaHtmlDocument(const std::string& html) {
    auto doc = platform::HtmlDocument::parse(html);
    Answers a;
    if (auto* v = doc.firstElement("video")) a.video = v->src;
    if (auto* s = doc.firstElement("source")) a.source = s->src;
    a.title = doc.title();
    return a;
}

Answers viaLibxml2(const std::string& html) {
    Answers a;
    // Recovers from broken markup, keeps errors and warnings quiet and never fetches over the
    // network; a null result leaves every answer empty.
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return a;
    bool video = false, source = false, title = false;
    // Depth-first walk in document order: children are pushed last-first so the first child is
    // popped next, which makes the first video, source and title found the ones a forward scan
    // meets first. Non-element nodes are skipped, and a null root just ends the walk.
    std::vector<xmlNodePtr> stack{xmlDocGetRootElement(doc)};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (!n || n->type != XML_ELEMENT_NODE) continue;
        std::string name = reinterpret_cast<const char*>(n->name);
        // xmlGetProp returns a copy that goes back through xmlFree; a missing attribute gives no
        // value.
        auto src = [&]() -> std::optional<std::string> {
            xmlChar* v = xmlGetProp(n, BAD_CAST "src");
            if (!v) return std::nullopt;
            std::string s = reinterpret_cast<const char*>(v);
            xmlFree(v);
            return s;
        };
        // Flags, not the optionals, record that an element was seen, since a video without src
        // still counts as the first. The walk never stops early, so every page is walked in full.
        if (name == "video" && !video) video = true, a.video = src();
        if (name == "source" && !source) source = true, a.source = src();
        if (name == "title" && !title) {
            title = true;
            // xmlNodeGetContent joins all the text under the title, and collapse then normalises
            // its whitespace.
            xmlChar* t = xmlNodeGetContent(n);
            a.title = collapse(t ? reinterpret_cast<const char*>(t) : "");
            xmlFree(t);
        }
        // Sibling lists link forward only, so the children are gathered first and appended
        // reversed.
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr c = n->children; c; c = c->next) children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    xmlFreeDoc(doc);
    return a;
}

// Comment blocks are added until the page is within 200 bytes of 1 MiB, and the last one may pass
// that mark. The video then goes at the very end, so finding it means reading the whole page.
std::string megabytePage() {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>比赛集锦</title></head><body>\n";
    for (int i = 0; page.size() < 1024 * 1024 - 200; ++i) {
        page += "<div class=\"comment\"><p>第" + std::to_string(i) + "条评论：精彩的比赛，进球太漂亮了</p><a href=\"/v/" +
                std::to_string(i) + "\">相关视频</a></div>\n";
    }
    return page + "<video src=\"/media/clip.mp4\" controls></video></body></html>\n";
}

struct Page {
    std::string name, html;
};

// Built once, on first use. Sample pages 101 to 120 come from a server run that lasts only while
// building, and empty replies are left out, so there can be fewer than 20. The 1 MiB page and the
// fragments follow.
const std::vector<Page>& pages() {
    static const std::vector<Page> all = [] {
        std::vector<Page> out;
        benchsupport::SampleServerRun run;
        for (int id = 101; id <= 120; ++id) {
            std::string html = run.get("/pages/video/" + std::to_string(id) + ".html");
            if (!html.empty()) out.push_back({"sample page " + std::to_string(id), html});
        }
        out.push_back({"1 MiB page", megabytePage()});
        for (const char* tricky : {"<template><video src='hidden.mp4'></video></template><title>T</title>",
                                   "<svg><title>icon</title></svg><title>Page</title>",
                                   "<title>a<video src='in-title.mp4'></title><video src='real.mp4'>",
                                   "<textarea><video src='typed.mp4'></textarea><video src='real.mp4'>",
                                   "<script>document.body.innerHTML='<video src=x.mp4>'</script>",
                                   "<VIDEO SRC='../up.mp4'></VIDEO><title>A &amp; B</title>",
                                   "<video><source src='/media/a.m3u8'></video>",
                                   "<noscript><video src='ns.mp4'></video></noscript>",
                                   "<table><video src='t.mp4'></table><title>x</title>"}) {
            out.push_back({std::string("tricky: ") + tricky, tricky});
        }
        return out;
    }();
    return all;
}

// Quotes a value and writes none when there is no value, so an empty src stays distinct from a
// missing one.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }

// Printed to stderr, with details only for pages where the two parsers disagree, followed by the
// tally.
void printAgreement() {
    int same = 0;
    for (const auto& p : pages()) {
        Answers g = viaHtmlDocument(p.html), x = viaLibxml2(p.html);
        if (g == x) {
            ++same;
            continue;
        }
        std::fprintf(stderr, "DIFFERS %s\n  gumbo:   video %s source %s title \"%s\"\n  libxml2: video %s source %s title \"%s\"\n",
                     p.name.c_str(), show(g.video).c_str(), show(g.source).c_str(), g.title.c_str(),
                     show(x.video).c_str(), show(x.source).c_str(), x.title.c_str());
    }
    std::fprintf(stderr, "same answers on %d of %zu pages\n", same, pages().size());
}

// Falls back to the first page: with no sample page fetched, 0 gives the 1 MiB page, which is then
// first.
const std::string& pageNamed(int which) {
    // 0: the first sample page; 1: the 1 MiB page.
    for (const auto& p : pages())
        if ((which == 0 && p.name.rfind("sample page", 0) == 0) || (which == 1 && p.name == "1 MiB page")) return p.html;
    return pages().front().html;
}

void BM_GumboHtmlDocument(benchmark::State& state) {
    const std::string& html = pageNamed(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(viaHtmlDocument(html));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(html.size()));
}
BENCHMARK(BM_GumboHtmlDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Gumbo's parse and free alone, with no walk; the gap to BM_GumboHtmlDocument is what HtmlDocument
// adds.
void BM_GumboParseOnly(benchmark::State& state) {
    const std::string& html = pageNamed(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
        gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(html.size()));
}
BENCHMARK(BM_GumboParseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);



void BM_Libxml2(benchmark::State& state) {
    const std::string& html = pageNamed(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(viaLibxml2(html));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(html.size()));
}
BENCHMARK(BM_Libxml2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// Agreement is reported before the benchmark flags are read, so every run prints it;
// xmlCleanupParser frees libxml2's global state at the end.
int main(int argc, char** argv) {
    printAgreement();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
