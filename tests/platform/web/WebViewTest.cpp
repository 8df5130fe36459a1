/*
 * Drives the platform WebView against a scripted local HTTP origin and records the delegate's
 * callbacks as strings, so each test can assert the exact start, finish or fail sequence. Loads
 * are asynchronous: loadRequest returns before any callback. Tests therefore wait on the run loop
 * for a cumulative event count before reading the page through
 * stringByEvaluatingJavaScriptFromString. SetUp registers the origin's pages and attaches one
 * shared delegate, and tests add their own routes. The cases cover redirects, error pages,
 * failures that leave the shown page in place, history, stop, reload and cancel, HTML text with a
 * base address, delegate re-entry, the shared cookie store and line-based layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Label.hpp"
#include "platform/web/PageFetch.hpp"
#include "platform/web/WebView.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::URLRequest;
using platform::WebView;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {

// Reads the first video element's src, which the web view answers already resolved against the
// page address. An empty answer means there is no such element.
const char* kVideoScript = "document.getElementsByTagName('video')[0].src;";
const char* kSourceScript = "document.getElementsByTagName('source')[0].src;";

// Records events as "start", "finish" or "fail:<code>", and whether one
// arrived while a web view call was still on the stack.
class RecordingDelegate : public platform::WebViewDelegate {
public:
    // Events in arrival order. Tests index into this by position, and most loads add exactly two
    // entries: start, then finish or fail.
    std::vector<std::string> events;
    // The fixture sets this around a web view call. Any event noted while it is true sets
    // reentered, which shows a callback was delivered synchronously instead of later from the run
    // loop.
    bool insideCall = false;
    bool reentered = false;
    // Optional hook that runs after the event is recorded, so a test can act on the web view from
    // inside a callback, for example stop it or drop its reference.
    std::function<void(WebView&, const std::string&)> onEvent;

    void webViewDidStartLoad(WebView& w) override { note(w, "start"); }
    void webViewDidFinishLoad(WebView& w) override { note(w, "finish"); }
    void webViewDidFailLoadWithError(WebView& w, const platform::Error& e) override {
        note(w, "fail:" + std::to_string(e.code));
    }

private:
    // The event is appended before onEvent runs, so the count already includes it even if the hook
    // releases the web view.
    void note(WebView& w, const std::string& e) {
        if (insideCall) reentered = true;
        events.push_back(e);
        if (onEvent) onEvent(w, e);
    }
};

// Every scripted page is served as UTF-8 HTML, which keeps the Chinese titles intact when read
// back. The status defaults to 200.
ScriptedResponse html(std::string body, int status = 200) {
    return ScriptedResponse::text(std::move(body), "text/html; charset=utf-8", status);
}

class WebViewTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // The src is relative, so the expected /media/clip.mp4 shows that it was resolved against
        // the page's directory.
        origin.on("GET", "/video", html("<title>Video page</title><video src='media/clip.mp4'></video>"));
        origin.on("GET", "/source",
                  html("<title>Source page</title><video><source src='/hls/index.m3u8'></video>"));
        origin.on("GET", "/plain", html("<title>Plain</title><p>nothing to play</p>"));
        // A handler is used here instead of a fixed response so that a Location header can be
        // added. The relative target is resolved against the origin.
        origin.on("GET", "/moved", [](const testsupport::RecordedRequest&) {
            ScriptedResponse r = html("", 302);
            r.headers.push_back({"Location", "/deep/video"});
            return r;
        });
        origin.on("GET", "/deep/video", html("<title>Deep</title><video src='clip.mp4'></video>"));
        // A 404 that still has a body. The tests expect it to be shown as a page with a finish
        // event, not reported as a failure.
        origin.on("GET", "/missing", html("<title>Not Found</title><p>no such page</p>", 404));
        web = WebView::create();
        web->setDelegate(delegate);
    }

    // Marks the call so that reentered catches any callback fired synchronously inside
    // loadRequest.
    void load(const std::string& path) {
        delegate->insideCall = true;
        web->loadRequest(URLRequest{origin.url(path)});
        delegate->insideCall = false;
    }
    // Runs the run loop until at least n events have arrived in total. The count accumulates
    // across every load in one test.
    bool waitForEvents(std::size_t n) {
        return waitFor([&] { return delegate->events.size() >= n; });
    }

    ScriptedOrigin origin;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<WebView> web;
};

}  // namespace

TEST_F(WebViewTest, VideoPageAnswersItsTitleAndResolvedVideoAddress) {
    load("/video");
    // Right after the call the view is loading but has reported nothing yet; start arrives on a
    // later run-loop turn.
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(delegate->events.empty());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(delegate->reentered);
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->request().url, origin.url("/video"));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Video page");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kVideoScript), origin.url("/media/clip.mp4"));
    // An expression outside the ones the tests use answers empty, even though the page has an
    // address.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.location.href"), "");
}

TEST_F(WebViewTest, PageWithOnlyASourceElementAndPageWithNeither) {
    load("/source");
    ASSERT_TRUE(waitForEvents(2));
    // This page's video element has no src of its own, so the video script answers empty and only
    // the source script finds the stream.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kVideoScript), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kSourceScript), origin.url("/hls/index.m3u8"));

    load("/plain");
    // 4, because the /source load's two events are still counted.
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kVideoScript), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kSourceScript), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Plain");
}

TEST_F(WebViewTest, RedirectEndsOnTheFinalAddressAndResolvesAgainstIt) {
    load("/moved");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    // request() reports the redirect target, and the relative clip.mp4 resolves under /deep/, not
    // next to the original /moved.
    EXPECT_EQ(web->request().url, origin.url("/deep/video"));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kVideoScript), origin.url("/deep/clip.mp4"));
}

TEST_F(WebViewTest, ErrorStatusShowsTheServersPage) {
    load("/missing");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Not Found");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(kVideoScript), "");
}

TEST_F(WebViewTest, FailuresKeepThePageOnShow) {
    load("/video");
    ASSERT_TRUE(waitForEvents(2));
    // A page past what one may cost fails as a page that cannot be read.
    std::string crowded = "<div";
    // The <= gives the tag kMaxAttributesPerTag + 1 attributes, one past the limit. For example, a
    // limit of 3 yields a0 through a3.
    for (std::size_t i = 0; i <= platform::HtmlDocument::kMaxAttributesPerTag; ++i) crowded += " a" + std::to_string(i);
    origin.on("GET", "/crowded", html(crowded + "><video src='clip.mp4'></video>"));

    // Each case fails at a different stage: nothing listening on the port, an unsupported scheme,
    // a file: address, and a page the parser refuses.
    struct Case {
        std::string address;
        long code;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/", platform::kURLErrorCannotConnectToHost},
        {"ftp://127.0.0.1/file", platform::kURLErrorUnsupportedURL},
        {"file:///etc/passwd", platform::kURLErrorUnsupportedURL},
        {origin.url("/crowded"), platform::kURLErrorCannotDecodeContentData},
    };
    // Starts at 2 for the /video load. Each case adds start and fail, so the new pair sits at
    // expected-2 and expected-1.
    std::size_t expected = 2;
    for (auto& c : cases) {
        web->loadRequest(URLRequest{c.address});
        expected += 2;
        ASSERT_TRUE(waitForEvents(expected)) << c.address;
        EXPECT_EQ(delegate->events[expected - 2], "start");
        EXPECT_EQ(delegate->events[expected - 1], "fail:" + std::to_string(c.code)) << c.address;
        // After every failure, the request, the title and the single history entry are still those
        // of /video, so a failed load commits nothing.
        EXPECT_EQ(web->request().url, origin.url("/video"));
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Video page");
        EXPECT_EQ(web->historyCount(), 1u);
    }
}

TEST_F(WebViewTest, RedirectToAnotherSchemeIsNotFollowed) {
    origin.on("GET", "/to-file", [](const testsupport::RecordedRequest&) {
        ScriptedResponse r = html("", 302);
        r.headers.push_back({"Location", "file:///etc/passwd"});
        return r;
    });
    load("/to-file");
    ASSERT_TRUE(waitForEvents(2));
    // A redirect to a file: address fails as unsupported. Nothing is shown, because this view had
    // no earlier page.
    EXPECT_EQ(delegate->events[1], "fail:" + std::to_string(platform::kURLErrorUnsupportedURL));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
}

TEST_F(WebViewTest, EmptyAddressLoadsNothing) {
    // An empty request is ignored outright: the view is not loading, and even after a run-loop
    // turn there is no start event.
    web->loadRequest(URLRequest{});
    EXPECT_FALSE(web->isLoading());
    platform::RunLoop::main().advance(1);
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(WebViewTest, BackAndForwardWalkARealHistory) {
    EXPECT_FALSE(web->canGoBack());
    load("/video");
    ASSERT_TRUE(waitForEvents(2));
    // A single page gives no back step; the history needs a second entry first.
    EXPECT_FALSE(web->canGoBack());
    load("/source");
    ASSERT_TRUE(waitForEvents(4));
    load("/plain");
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    web->goBack();
    ASSERT_TRUE(waitForEvents(8));
    EXPECT_EQ(web->request().url, origin.url("/source"));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Source page");
    EXPECT_TRUE(web->canGoBack());
    EXPECT_TRUE(web->canGoForward());

    web->goBack();
    ASSERT_TRUE(waitForEvents(10));
    EXPECT_EQ(web->request().url, origin.url("/video"));
    EXPECT_FALSE(web->canGoBack());

    web->goForward();
    ASSERT_TRUE(waitForEvents(12));
    EXPECT_EQ(web->request().url, origin.url("/source"));

    // A new page from the middle of the history drops what was ahead.
    load("/missing");
    // Loading from the middle of the history drops the forward entries, leaving video, source and
    // missing, which is 3.
    ASSERT_TRUE(waitForEvents(14));
    EXPECT_FALSE(web->canGoForward());
    EXPECT_EQ(web->historyCount(), 3u);
    // Three fetches of /source: the first visit, going back to it, and going forward to it.
    // History entries are refetched, not served from a cache.
    EXPECT_EQ(origin.requestsTo("/source").size(), 3u);  // back and forward fetch again
}

TEST_F(WebViewTest, StopEndsTheLoadAsCancelled) {
    ScriptedResponse slow = html("<title>Slow</title>");
    // The delay keeps the load waiting on the server when stopLoading runs.
    slow.delaySeconds = 5;
    origin.on("GET", "/slow", slow);
    load("/slow");
    ASSERT_TRUE(waitForEvents(1));
    web->stopLoading();
    // isLoading drops at once, while the fail event still comes later through the run loop.
    EXPECT_FALSE(web->isLoading());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail:-999"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    // The stopped load never committed and there was no earlier page, so the request reads empty.
    EXPECT_EQ(web->request().url, "");

    // Reload tries the stopped page again.
    origin.on("GET", "/slow", html("<title>Slow</title>"));
    // /slow was re-registered without the delay, so the retried load finishes. reload targets the
    // stopped request even though nothing is on show.
    web->reload();
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(delegate->events[3], "finish");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Slow");

    // Stopped before it was even reported started: nothing at all.
    load("/slow");
    // Stopped in the same turn as the load, before its start was delivered, so neither start nor
    // fail is reported for it. Only /video's pair follows.
    web->stopLoading();
    load("/video");
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"start", "fail:-999", "start", "finish", "start", "finish"}));
}

TEST_F(WebViewTest, ANewLoadCancelsTheOneInFlight) {
    ScriptedResponse slow = html("<title>Slow</title>");
    slow.delaySeconds = 5;
    origin.on("GET", "/slow", slow);
    load("/slow");
    ASSERT_TRUE(waitForEvents(1));
    // Loading while the slow load is still waiting cancels it: its fail is reported before the new
    // load's start.
    load("/video");
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail:-999", "start", "finish"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Video page");
}

TEST_F(WebViewTest, ReloadFetchesAgainAndRetriesAFailedLoad) {
    origin.on("GET", "/flaky", html("", 200));
    int port = ScriptedOrigin::unusedPort();
    web->loadRequest(URLRequest{"http://127.0.0.1:" + std::to_string(port) + "/"});
    ASSERT_TRUE(waitForEvents(2));
    // The same failure an unused port produces in the connection case above.
    EXPECT_EQ(delegate->events[1], "fail:-1004");
    web->reload();  // nothing on show yet: the failed load is retried
    ASSERT_TRUE(waitForEvents(4));
    // The retry counts as a new load with its own start event.
    EXPECT_EQ(delegate->events[2], "start");

    load("/video");
    ASSERT_TRUE(waitForEvents(6));
    web->reload();
    ASSERT_TRUE(waitForEvents(8));
    EXPECT_EQ(delegate->events[7], "finish");
    // Two fetches of /video but still one history entry, so reload fetches again without adding to
    // the history.
    EXPECT_EQ(origin.requestsTo("/video").size(), 2u);
    EXPECT_EQ(web->historyCount(), 1u);
}

TEST_F(WebViewTest, HtmlTextLoadsWithItsBaseAddress) {
    delegate->insideCall = true;
    // The base is a file: URL, so logo.png resolves under /bundle/, even though loading a file:
    // address directly is refused.
    web->loadHTMLString("<title>隐私</title><img src='logo.png'>", "file:///bundle/privacy.html");
    delegate->insideCall = false;
    EXPECT_TRUE(web->isLoading());
    // Advancing by zero time is enough. HTML text needs no fetch, so both events arrive on the
    // next run-loop turn, still outside the call.
    platform::RunLoop::main().advance(0);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(delegate->reentered);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "隐私");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.getElementsByTagName('img')[0].src;"),
              "file:///bundle/logo.png");
    EXPECT_EQ(web->request().url, "file:///bundle/privacy.html");
}

TEST_F(WebViewTest, DelegateMayStopOrReleaseTheWebViewFromAnEvent) {
    delegate->onEvent = [&](WebView& w, const std::string& e) {
        // Stopping from inside the start callback turns the load into a cancellation: fail follows
        // start, and finish never comes.
        if (e == "start") w.stopLoading();
    };
    load("/video");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail:-999"}));

    delegate->onEvent = [&](WebView&, const std::string& e) {
        // Releases the fixture's reference while the web view is still delivering this event. The
        // wait after it must still return, with the pointer then null.
        if (e == "finish") web.reset();
    };
    load("/video");
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(web, nullptr);
}

TEST_F(WebViewTest, PagesShareTheCookieStore) {
    origin.on("GET", "/login", [](const testsupport::RecordedRequest&) {
        ScriptedResponse r = html("<title>in</title>");
        // Path=/ makes the cookie apply to /video on the same origin.
        r.headers.push_back({"Set-Cookie", "session=abc; Path=/"});
        return r;
    });
    load("/login");
    ASSERT_TRUE(waitForEvents(2));
    load("/video");
    ASSERT_TRUE(waitForEvents(4));
    auto requests = origin.requestsTo("/video");
    ASSERT_EQ(requests.size(), 1u);
    // The second page's request carries the cookie set by the first, and the shared store holds
    // it, so web loads read and write the app-wide cookie store.
    EXPECT_NE(requests[0].header("Cookie").find("session=abc"), std::string::npos);
    EXPECT_NE(requests[0].header("User-Agent").find("iPhone"), std::string::npos);
    EXPECT_FALSE(platform::CookieStore::shared().cookiesForUrl(origin.url("/")).empty());
}

namespace {

// The texts of the lines a web view has views for, top to bottom.
std::vector<std::string> shownLines(WebView& web) {
    std::vector<std::string> texts;
    // Only labels and buttons are counted. Buttons are reported as link:<title> so tests can tell
    // links from plain text.
    for (auto& v : web.subviews()) {
        if (auto l = std::dynamic_pointer_cast<platform::ui::Label>(v)) texts.push_back(l->text);
        else if (auto b = std::dynamic_pointer_cast<platform::ui::Button>(v)) texts.push_back("link:" + b->currentTitle());
    }
    return texts;
}

}  // namespace

TEST_F(WebViewTest, APageShowsAsLinesWithViewsOnlyForThoseInSightAndALinkLeadsOn) {
    std::string body = "<title>Long</title><h1>目录</h1>";
    // Forty paragraphs make the content much taller than the 200-point frame, so most lines start
    // off screen.
    for (int i = 0; i < 40; ++i) body += "<p>第" + std::to_string(i) + "段</p>";
    body += "<p><a href='next.html'>下一页</a></p>";
    origin.on("GET", "/pages/long.html", html(body));
    origin.on("GET", "/pages/next.html", html("<title>Next</title><p>到了</p>"));

    // Not in a screen (the video page's hidden web view): nothing is laid out.
    load("/pages/long.html");
    ASSERT_TRUE(waitForEvents(2));
    // With no frame set, layout creates no subviews at all.
    web->layoutIfNeeded();
    EXPECT_TRUE(web->subviews().empty());

    web->setFrame({0, 0, 320, 200});
    web->layoutIfNeeded();
    auto top = shownLines(*web);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), "目录");
    // Fewer than ten views for 42 lines, because views are made only for lines that intersect the
    // visible bounds.
    EXPECT_LT(top.size(), 10u) << "only the lines in sight have views";
    EXPECT_GT(web->contentSize.height, 200);

    // Scrolled to the end: the link is in sight, the first lines are gone.
    web->swipeTo(web->maxContentOffset());
    // The swipe recomputes the views: the heading's view is gone, and the link comes last.
    auto end = shownLines(*web);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back(), "link:下一页");
    EXPECT_EQ(std::count(end.begin(), end.end(), "目录"), 0);
    // Every remaining view intersects the bounds, so lines that scroll out lose their views.
    for (auto& v : web->subviews()) EXPECT_TRUE(v->frame().intersects(web->bounds()));

    // The link's address is resolved against the page's, and the new page shows from its top.
    auto link = std::dynamic_pointer_cast<platform::ui::Button>(web->subviews().back());
    // The link is the last subview because lines are added top to bottom. tap reports whether the
    // button acted, and the relative next.html resolves against /pages/long.html.
    ASSERT_TRUE(link && link->tap());
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(web->request().url, origin.url("/pages/next.html"));
    // The new page starts at the top instead of keeping the old scroll offset.
    EXPECT_EQ(web->contentOffset().y, 0);
    web->layoutIfNeeded();
    EXPECT_EQ(shownLines(*web), (std::vector<std::string>{"到了"}));
    EXPECT_TRUE(web->canGoBack());
}
