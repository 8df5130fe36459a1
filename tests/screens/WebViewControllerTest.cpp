/*
 * Tests the browser screen against a scripted local origin, whose routes give a titled page, a
 * redirect, a 404 and a slow page. Browsers are presented in a new navigation, or pushed for
 * bundle pages. waitForLoad treats a load as finished when the web view stops loading and the
 * progress bar, if there is one, is full. The checks cover the title and final address, the
 * toolbar and history state, the page action sheet (copy, mail, Safari, Chrome, cancel), bundle
 * HTML pages, and unloading the view on a memory warning.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Environment.hpp"
#include "platform/services/MailComposer.hpp"
#include "platform/services/Pasteboard.hpp"
#include "platform/services/SystemUrlOpener.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "screens/WebProgressView.hpp"
#include "tests/screens/BrowserFixture.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::ui::ActionSheet;
using platform::ui::Application;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::NavigationController;
using platform::ui::Rect;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {

// Builds a UTF-8 HTML response; the status defaults to 200 and is set for the redirect and 404
// routes.
ScriptedResponse html(std::string body, int status = 200) {
    return ScriptedResponse::text(std::move(body), "text/html; charset=utf-8", status);
}

// The fixture owns the scripted origin and the navigation that wraps each presented browser.
class WebViewControllerTest : public screentest::ScreenTest {
protected:
    // The base SetUp runs first; then these routes are registered, and each test may add its own.
    void SetUp() override {
        ScreenTest::SetUp();
        origin.on("GET", "/video", html("<title>Video page</title><video src='media/clip.mp4'></video>"));
        origin.on("GET", "/source", html("<title>Source page</title><video><source src='/hls/index.m3u8'></video>"));
        origin.on("GET", "/plain", html("<p>nothing to play, no title</p>"));
        // The redirect response has an empty body, so the browser must follow the Location header
        // to /deep/video.
        origin.on("GET", "/moved", [](const testsupport::RecordedRequest&) {
            ScriptedResponse r = html("", 302);
            r.headers.push_back({"Location", "/deep/video"});
            return r;
        });
        origin.on("GET", "/deep/video", html("<title>Deep</title><video src='clip.mp4'></video>"));
        origin.on("GET", "/missing", html("<title>Not Found</title><p>no such page</p>", 404));
        // The 30 s delay keeps the load in progress long enough for the stop-button test.
        origin.on("GET", "/slow", [](const testsupport::RecordedRequest&) {
            ScriptedResponse r = html("<title>Slow</title>");
            r.delaySeconds = 30;  // cut short when the origin stops
            return r;
        });
    }

    // As the video page opens a live signal: a new navigation, presented.
    std::shared_ptr<WebViewController> presentBrowser(const std::string& path) {
        // An empty path leaves URL empty rather than the origin's root, which gives a browser with
        // nothing to load.
        auto browser = WebViewController::allocWithRouterParams();
        EXPECT_TRUE(browser);
        if (!browser) return nullptr;
        browser->URL = path.empty() ? "" : origin.url(path);
        nav = Tools::navigationController(browser);
        host->presentViewController(nav, true);
        finishTransition();
        return browser;
    }
    // Until the load has ended, finished or failed: the bar is full then (a
    // load that has not started yet leaves it empty).
    bool waitForLoad(const std::shared_ptr<WebViewController>& browser) {
        // Without the bar check, a load that has not started yet would pass as finished, since the
        // web view is not loading before it starts. Bundle pages have no bar, so for them only the
        // loading flag counts.
        return waitFor([&] {
            auto bar = browser->progressView();
            return !browser->webView()->isLoading() && (!bar || bar->progress() == 1.0f);
        });
    }
    // Reads every button title in order, including cancel, as it comes from the same sheet
    // instance that moreAction shows.
    std::vector<std::string> sheetTitles(const std::shared_ptr<WebViewController>& browser) {
        std::vector<std::string> titles;
        auto sheet = browser->pageActionSheet();
        for (long i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        return titles;
    }
    // The user opens the sheet from the toolbar and picks an action.
    bool pickAction(const std::shared_ptr<WebViewController>& browser, const std::string& title) {
        // moreAction shows the sheet, and the press is then made on that same sheet.
        browser->moreAction();
        return browser->pageActionSheet()->pressButton(title);
    }

    // Each test gets its own origin, so request counts start from zero.
    ScriptedOrigin origin;
    std::shared_ptr<NavigationController> nav;
};

}  // namespace

// A presented browser has no back arrow; it has a white close button and a 2.5 pt progress bar on
// the navigation's view. The close button takes the whole navigation away.
TEST_F(WebViewControllerTest, PresentedBrowserHasACloseButtonAndAProgressBarOnTheNavigationBar) {
    auto browser = presentBrowser("/video");
    ASSERT_TRUE(browser);

    EXPECT_FALSE(browser->navigationItem().leftBarButtonItem()) << "no back arrow";
    auto close = std::dynamic_pointer_cast<Button>(browser->navigationItem().rightBarButtonItem()->customView);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->currentTitle(), "关闭");
    EXPECT_EQ(close->currentTitleColor(), Color::white());
    // The close button's frame, as the browser lays it out inside the bar item.
    EXPECT_EQ(close->frame(), (Rect{10, 5, 50, 34}));

    auto bar = browser->progressView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview(), nav->view());
    // The bar spans the 320 pt screen width, and its bottom edge sits at 64, below the status and
    // navigation bars.
    EXPECT_EQ(bar->frame().height, 2.5);
    EXPECT_EQ(bar->frame().width, 320);
    EXPECT_EQ(bar->frame().maxY(), 64) << "along the bottom edge of the navigation bar";
    EXPECT_EQ(bar->progressBarView()->backgroundColor, Color::white());

    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_EQ(bar->progress(), 1.0f);
    EXPECT_EQ(browser->title(), "Video page");

    // Closing stops the load and takes the whole presented navigation away.
    ASSERT_TRUE(close->tap());
    finishTransition();
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_FALSE(bar->superview()) << "the bar leaves the navigation bar with the screen";
}

// Each route loads in a fresh browser. The title, the final address after redirects, the first
// video's resolved src, the toolbar state and the copied address are all taken from the loaded
// page.
TEST_F(WebViewControllerTest, PagesFromTheOriginGiveTitleAddressAndToolbar) {
    struct Case {
        std::string path;
        std::string title;
        std::string finalPath;
        std::string videoSrc;
    } cases[] = {
        {"/video", "Video page", "/video", "media/clip.mp4"},
        {"/source", "Source page", "/source", ""},
        {"/plain", "", "/plain", ""},  // no title: the title becomes empty
        {"/moved", "Deep", "/deep/video", "deep/clip.mp4"},
        {"/missing", "Not Found", "/missing", ""},  // the server's page is shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto browser = presentBrowser(c.path);
        ASSERT_TRUE(browser);
        // Setting a title first shows that the load replaces it, even with an empty one for the
        // untitled page.
        browser->setTitle("before");
        ASSERT_TRUE(waitForLoad(browser));

        EXPECT_EQ(browser->title(), c.title);
        // For /moved this is the redirect target, /deep/video, not the requested path.
        EXPECT_EQ(browser->webView()->request().absoluteString(), origin.url(c.finalPath));
        // The DOM src property of the first video is resolved against the page address, so
        // 'clip.mp4' on /deep/video becomes deep/clip.mp4. A video whose source is in a child
        // source element has an empty src.
        EXPECT_EQ(browser->webView()->stringByEvaluatingJavaScriptFromString(
                      "document.getElementsByTagName('video')[0].src;"),
                  c.videoSrc.empty() ? "" : origin.url(c.videoSrc));
        // A single load leaves nothing to go back or forward to.
        EXPECT_FALSE(browser->backButton()->enabled) << "no history yet";
        EXPECT_FALSE(browser->forwardButton()->enabled);
        EXPECT_TRUE(browser->refreshButton()->enabled);
        EXPECT_TRUE(browser->moreButton()->enabled);
        EXPECT_FALSE(Application::shared().networkActivityIndicatorVisible.get());

        // The copied address is the final one, after any redirect.
        ASSERT_TRUE(pickAction(browser, "复制地址"));
        EXPECT_EQ(platform::Pasteboard::general().string(), origin.url(c.finalPath));

        host->dismissViewController(false);
    }
}

namespace {

// Taps a button of the screen as the driver does: found by its text in the outline.
bool tapInOutline(const std::string& text) {
    // The outline is captured fresh on each call, so it reflects whatever is on screen at that
    // moment.
    auto outline = platform::ui::ScreenOutline::capture();
    auto item = outline.find(text);
    // Returns false when no item has the text, or when the item's view is not a button.
    auto button = item ? std::dynamic_pointer_cast<Button>(item->view) : nullptr;
    return button && button->tap();
}

}  // namespace

TEST_F(WebViewControllerTest, APageIsReadAndUsedThroughTheOutlineLinkToolbarAndSheet) {
    // The second link is relative ('replay/2'), so it must resolve against /matches to /replay/2.
    origin.on("GET", "/matches", html("<title>赛程</title><h1>本周赛程</h1><p>两场比赛的回放：</p>"
                                      "<ul><li><a href='/replay/1'>国安对申花</a></li>"
                                      "<li><a href='replay/2'>恒大对鲁能</a></li></ul>"));
    origin.on("GET", "/replay/2", html("<title>回放</title><p>恒大主场2比0完胜鲁能</p>"));
    auto browser = presentBrowser("/matches");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitForLoad(browser));

    // The outline's text shows the page title, the page contents as labels and buttons, and the
    // toolbar buttons with their enabled state.
    auto text = platform::ui::ScreenOutline::capture().text();
    // The trailing newline on "[reload]" and "[more]" makes the match fail if "(disabled)"
    // follows.
    for (auto line : {"== 赛程 ==", "label \"本周赛程\"", "label \"两场比赛的回放：\"", "button \"国安对申花\"",
                      "button \"恒大对鲁能\"", "button \"[back]\" (disabled)", "button \"[forward]\" (disabled)",
                      "button \"[reload]\"\n", "button \"[more]\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // The web view lies between the navigation bar and the toolbar.
    EXPECT_EQ(browser->webView()->frame(), (Rect{0, 0, 320, 568 - 64 - 44}));
    // The view is 568 - 64 - 44 = 460 high below the bars, so the toolbar starts at y 460 and the
    // web view fills 0 to 460.
    EXPECT_EQ(browser->toolbar()->frame(), (Rect{0, 568 - 64 - 44, 320, 44}));

    // A link followed, then the toolbar's back returns to the list.
    ASSERT_TRUE(tapInOutline("恒大对鲁能"));
    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_EQ(browser->webView()->request().absoluteString(), origin.url("/replay/2"));
    text = platform::ui::ScreenOutline::capture().text();
    EXPECT_NE(text.find("label \"恒大主场2比0完胜鲁能\""), std::string::npos) << text;
    EXPECT_EQ(text.find("本周赛程"), std::string::npos) << text;
    ASSERT_TRUE(tapInOutline("[back]"));
    ASSERT_TRUE(waitForLoad(browser));
    text = platform::ui::ScreenOutline::capture().text();
    EXPECT_NE(text.find("label \"本周赛程\""), std::string::npos) << text;
    // After going back, forward is enabled: its line ends without "(disabled)".
    EXPECT_NE(text.find("button \"[forward]\"\n"), std::string::npos) << text;

    // "more" shows the page actions; copy puts the shown address on the pasteboard.
    ASSERT_TRUE(tapInOutline("[more]"));
    auto outline = platform::ui::ScreenOutline::capture();
    EXPECT_NE(outline.text().find("action sheet"), std::string::npos) << outline.text();
    // The sheet shows up as the outline's prompt, and its copy action copies the current page's
    // address, /matches.
    ASSERT_TRUE(outline.prompt());
    ASSERT_TRUE(outline.prompt()->pressButton("复制地址"));
    EXPECT_EQ(platform::Pasteboard::general().string(), origin.url("/matches"));
}

// While loading, refresh shows the stop image, more is disabled, the network indicator is visible
// and the bar starts at kInitialProgress. After loads, back and forward follow the history, and
// refresh fetches the page from the origin again.
TEST_F(WebViewControllerTest, ToolbarFollowsTheLoadAndTheHistory) {
    auto browser = presentBrowser("/video");
    ASSERT_TRUE(browser);
    // Waits up to 5 s for the indicator, so the checks below run while the load is still in
    // flight.
    platform::RunLoop::main().runUntil([&] { return Application::shared().networkActivityIndicatorVisible.get(); },
                                       5);
    // Loading: more waits, reload stands as stop, the spinner shows.
    EXPECT_TRUE(browser->webView()->isLoading());
    EXPECT_TRUE(Application::shared().networkActivityIndicatorVisible.get());
    EXPECT_TRUE(browser->refreshButton()->enabled);
    EXPECT_EQ(browser->refreshButton()->image, Image::named("iconWebStop"));
    EXPECT_FALSE(browser->moreButton()->enabled);
    // The bar has not moved past its initial value yet, because the origin has not answered.
    EXPECT_EQ(browser->progressView()->progress(), platform::LoadProgressTracker::kInitialProgress);
    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_EQ(browser->refreshButton()->image, Image::named("iconWebRefresh"));

    // A link in the page leads on; back and forward walk the history.
    browser->webView()->loadRequest({origin.url("/source")});
    // The second page adds a history entry: back is on, forward off.
    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_TRUE(browser->backButton()->enabled);
    EXPECT_FALSE(browser->forwardButton()->enabled);

    ASSERT_TRUE(browser->backButton()->tap());
    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_EQ(browser->title(), "Video page");
    EXPECT_FALSE(browser->backButton()->enabled);
    EXPECT_TRUE(browser->forwardButton()->enabled);

    ASSERT_TRUE(browser->forwardButton()->tap());
    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_EQ(browser->title(), "Source page");
    EXPECT_TRUE(browser->backButton()->enabled);
    EXPECT_FALSE(browser->forwardButton()->enabled);

    // Reload fetches the page again.
    auto before = origin.requestsTo("/source").size();
    // Reload must send another request rather than reuse the cached page.
    ASSERT_TRUE(browser->refreshButton()->tap());
    ASSERT_TRUE(waitForLoad(browser));
    // The route's request count grows by exactly one.
    EXPECT_EQ(origin.requestsTo("/source").size(), before + 1);
}

// The slow page is still loading when stop is tapped. Stopping must end the load at once, swap the
// icon back to refresh and hide the indicator, with no alert for the failed load.
TEST_F(WebViewControllerTest, TheStopButtonOfALoadingPageStopsIt) {
    auto browser = presentBrowser("/slow");
    ASSERT_TRUE(browser);
    // The wait for the indicator ensures the load has really started before stop is tapped.
    ASSERT_TRUE(waitFor([&] { return Application::shared().networkActivityIndicatorVisible.get(); }));
    // The toolbar's button for the refresh item is the one whose image switches to stop.
    auto stop = browser->toolbar()->buttonFor(*browser->refreshButton());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->currentImage(), Image::named("iconWebStop"));

    // The effects below are checked right after the tap, without running the loop.
    ASSERT_TRUE(stop->tap());
    EXPECT_FALSE(browser->webView()->isLoading());
    EXPECT_EQ(stop->currentImage(), Image::named("iconWebRefresh")) << "stopped: it reloads again";
    EXPECT_FALSE(Application::shared().networkActivityIndicatorVisible.get());

    // The stopped load reports its failure; the screen stays as it was.
    ASSERT_TRUE(waitFor([&] { return browser->moreButton()->enabled; }));
    EXPECT_EQ(browser->refreshButton()->image, Image::named("iconWebRefresh"));
    // The stopped load committed no request, so the web view's request is empty.
    EXPECT_TRUE(browser->webView()->request().empty());
    EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty()) << "no message for a failed page";
}

// The Chrome entry is present only if the googlechrome scheme can be opened when the browser is
// presented. The sheet is built once, with an empty title, and shown from the toolbar.
TEST_F(WebViewControllerTest, ActionSheetOffersChromeOnlyWhenItCanOpen) {
    auto plain = presentBrowser("/video");
    ASSERT_TRUE(plain);
    // Without Chrome there are four entries, with cancel last.
    EXPECT_EQ(sheetTitles(plain), (std::vector<std::string>{"复制地址", "邮件分享", "在Safari中浏览", "取消"}));
    EXPECT_EQ(plain->pageActionSheet()->title, "") << "built before anything was on show";
    host->dismissViewController(false);

    // Enabled only after the first browser is gone, so the second browser sees the scheme.
    platform::SystemUrlOpener::shared().setCanOpenScheme("googlechrome", true);
    auto withChrome = presentBrowser("/video");
    ASSERT_TRUE(withChrome);
    EXPECT_EQ(sheetTitles(withChrome),
              (std::vector<std::string>{"复制地址", "邮件分享", "在Safari中浏览", "在Chrome中浏览", "取消"}));
    ASSERT_TRUE(waitForLoad(withChrome));
    auto sheet = withChrome->pageActionSheet();
    withChrome->moreAction();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->shownInView(), withChrome->toolbar());
    // Calling pageActionSheet again returns the same sheet, so its entries are not rebuilt after a
    // load.
    EXPECT_EQ(withChrome->pageActionSheet(), sheet) << "built once";
}

// Each action uses the address that is shown at that moment. For Chrome, http becomes
// googlechrome, https becomes googlechromes, and any other scheme opens nothing.
TEST_F(WebViewControllerTest, PageActionsWorkOnTheShownAddress) {
    platform::SystemUrlOpener::shared().setCanOpenScheme("googlechrome", true);
    // Both Chrome schemes must be openable for the https case below.
    platform::SystemUrlOpener::shared().setCanOpenScheme("googlechromes", true);
    auto browser = presentBrowser("/video");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitForLoad(browser));
    auto address = origin.url("/video");

    ASSERT_TRUE(pickAction(browser, "在Safari中浏览"));
    ASSERT_TRUE(pickAction(browser, "在Chrome中浏览"));
    auto& opened = platform::SystemUrlOpener::shared().openedUrls();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], address);
    EXPECT_EQ(opened[1], "googlechrome" + address.substr(4));

    // https opens as googlechromes; another scheme is not opened at all.
    struct Case {
        std::string shown;
        std::string expected;
    } cases[] = {
        {"https://secure.example/live?id=3", "googlechromes://secure.example/live?id=3"},
        {"ftp://files.example/clip", ""},
    };
    for (const auto& c : cases) {
        // The base URL passed with the HTML becomes the shown address for the next action.
        browser->webView()->loadHTMLString("<title>t</title>", c.shown);
        ASSERT_TRUE(waitForLoad(browser));
        auto before = opened.size();
        ASSERT_TRUE(pickAction(browser, "在Chrome中浏览"));
        // An empty expected value means the ftp address must not be opened at all.
        if (c.expected.empty()) {
            EXPECT_EQ(opened.size(), before) << c.shown;
        } else {
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), c.expected);
        }
    }

    // Cancel does nothing.
    auto count = platform::Pasteboard::general().changeCount();
    ASSERT_TRUE(pickAction(browser, "取消"));
    // Cancel leaves the pasteboard untouched: its change count is unchanged.
    EXPECT_EQ(platform::Pasteboard::general().changeCount(), count);
}

// Mail only works when an account is set up. It composes a plain-text mail with the page title as
// subject and the address as body, and presents it on the navigation. A failed result still
// dismisses it.
TEST_F(WebViewControllerTest, MailNeedsAnAccountAndIsDismissedWhateverTheResult) {
    auto browser = presentBrowser("/video");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitForLoad(browser));

    // With no mail account, the action returns without composing anything.
    ASSERT_TRUE(pickAction(browser, "邮件分享"));
    EXPECT_TRUE(platform::MailComposer::composed().empty()) << "no mail account: nothing happens";

    // From here on the composer may be shown.
    platform::MailComposer::setCanSendMail(true);
    ASSERT_TRUE(pickAction(browser, "邮件分享"));
    auto composer = platform::MailComposer::latest();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->subject(), "Video page");
    EXPECT_EQ(composer->messageBody(), origin.url("/video"));
    EXPECT_FALSE(composer->isBodyHTML());
    EXPECT_TRUE(composer->toRecipients().empty());
    // The composer uses modal style 2, which the browser sets before presenting it.
    EXPECT_EQ(composer->modalPresentationStyle(), 2);
    finishTransition();
    EXPECT_EQ(nav->presentedViewController(), composer);

    // Even a failed result dismisses the composer; the browser screen stays presented.
    composer->finish(platform::MailComposeResult::Failed);
    finishTransition();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(host->presentedViewController(), nav) << "the browser stays";
}

// A browser with an empty URL requests nothing, and every page action leaves the pasteboard, the
// mail composer and the URL opener untouched.
TEST_F(WebViewControllerTest, PageActionsWithNoAddressDoNothing) {
    platform::SystemUrlOpener::shared().setCanOpenScheme("googlechrome", true);
    platform::MailComposer::setCanSendMail(true);
    // A scanned text that made no address: nothing is loaded or fetched.
    auto browser = presentBrowser("");
    ASSERT_TRUE(browser);
    // The condition is never true, so this just runs the loop for 0.1 s, giving any stray load the
    // chance to start.
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(origin.requestCount(), 0u);
    EXPECT_TRUE(browser->webView()->request().empty());

    // Each press must still find its button; only the effects are checked to be missing.
    for (auto title : {"复制地址", "邮件分享", "在Safari中浏览", "在Chrome中浏览"}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(pickAction(browser, title));
    }
    EXPECT_FALSE(platform::Pasteboard::general().string());
    EXPECT_TRUE(platform::MailComposer::composed().empty());
    EXPECT_TRUE(platform::SystemUrlOpener::shared().openedUrls().empty());
}

// A browser given htmlPath shows the bundle file. It has no progress bar and a mirrored back
// button, and more stays disabled. Refresh reads the file again.
TEST_F(WebViewControllerTest, PrivacyTextShowsTheBundlePageWithoutProgressBarOrPageActions) {
    auto first = std::make_shared<platform::ui::ViewController>();
    nav = Tools::navigationController(first);
    host->presentViewController(nav, false);
    auto privacy = WebViewController::allocWithRouterParams();
    ASSERT_TRUE(privacy);
    // htmlPath is set before the push, so the screen loads the file and not a URL.
    privacy->htmlPath = "privacy";
    nav->pushViewController(privacy, true);
    finishTransition();

    // File mode means no progress bar at all, either on the controller or anywhere in the
    // navigation's view.
    EXPECT_TRUE(privacy->isHtmlFileMode());
    EXPECT_FALSE(privacy->progressView());
    EXPECT_FALSE(nav->view()->find<WebProgressView>());
    auto back = std::dynamic_pointer_cast<Button>(privacy->navigationItem().leftBarButtonItem()->customView);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentImage(), Image::named("btn_R"));
    // Pushed here rather than presented, so the back button has this frame and there is no close
    // button.
    EXPECT_EQ(back->frame(), (Rect{16, 11, 10, 22}));
    EXPECT_EQ(back->transform().scaleX, -1);
    EXPECT_FALSE(privacy->navigationItem().rightBarButtonItem());

    ASSERT_TRUE(waitForLoad(privacy));
    EXPECT_EQ(privacy->title(), "隐私政策");
    auto file = platform::Environment::current().pathForResource("privacy", "html");
    // The request is the resource's path as a file URL.
    EXPECT_EQ(privacy->webView()->request().absoluteString(), "file://" + file.string());
    // The page actions stay off for bundle pages even after the load ends.
    EXPECT_FALSE(privacy->moreButton()->enabled) << "no page actions for a bundle page";
    EXPECT_TRUE(privacy->refreshButton()->enabled);

    // Reload reads the file again.
    ASSERT_TRUE(privacy->refreshButton()->tap());
    ASSERT_TRUE(waitForLoad(privacy));
    EXPECT_EQ(privacy->title(), "隐私政策");
    EXPECT_FALSE(privacy->moreButton()->enabled);

    // The back button pops to the first controller.
    ASSERT_TRUE(back->tap());
    finishTransition();
    EXPECT_EQ(nav->topViewController(), first);
}

// A bundle page without a title keeps the title set before the load. A bundle file that does not
// exist loads nothing and leaves the web view idle, with no error shown.
TEST_F(WebViewControllerTest, BundlePageWithoutTitleKeepsTheScreenTitle) {
    auto bundle = home / "bundle";
    std::filesystem::create_directories(bundle);
    // Writes a page without a title element into a bundle directory made for this test.
    std::ofstream(bundle / "untitled.html") << "<p>no title here</p>";
    auto env = platform::Environment::current();
    env.bundle = bundle;
    // Installing the changed environment makes pathForResource look in the test bundle.
    platform::Environment::install(env);

    auto page = WebViewController::allocWithRouterParams();
    page->htmlPath = "untitled";
    // The title set before the load stays, because the page has none of its own.
    page->setTitle("说明");
    nav = Tools::navigationController(page);
    host->presentViewController(nav, false);
    ASSERT_TRUE(waitForLoad(page));
    EXPECT_EQ(page->title(), "说明");

    // A missing bundle page leaves the view blank rather than failing.
    auto missing = WebViewController::allocWithRouterParams();
    missing->htmlPath = "nothing-here";
    nav->pushViewController(missing, false);
    // The loop runs for 0.1 s, so a load of the missing file would have had the time to start.
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    // An empty request and no loading show that the missing file was never loaded.
    EXPECT_TRUE(missing->webView()->request().empty());
    EXPECT_FALSE(missing->webView()->isLoading());
}

// A memory warning leaves the browser alone while it is on top. Once it is covered, the warning
// unloads its view, web view and progress bar. Showing it again rebuilds them and loads the page a
// second time.
TEST_F(WebViewControllerTest, MemoryWarningUnloadsAHiddenBrowserWhichReloadsWhenShownAgain) {
    auto browser = presentBrowser("/video");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(waitForLoad(browser));

    // On screen: kept.
    Application::shared().simulateMemoryWarning();
    // On top, the browser keeps its view and web view.
    EXPECT_TRUE(browser->isViewLoaded());
    EXPECT_TRUE(browser->webView());

    // A plain controller pushed on top hides the browser, so the next warning may unload it.
    auto cover = std::make_shared<platform::ui::ViewController>();
    nav->pushViewController(cover, false);
    Application::shared().simulateMemoryWarning();
    // The unloaded view takes the progress bar with it.
    EXPECT_FALSE(browser->isViewLoaded());
    EXPECT_FALSE(browser->webView());
    EXPECT_FALSE(browser->progressView());

    // Popping shows the browser again, and its view and web view are rebuilt straight away.
    nav->popViewController(false);
    ASSERT_TRUE(browser->webView());
    ASSERT_TRUE(waitForLoad(browser));
    // Two requests to /video in all: the first load and the reload after the view was rebuilt.
    EXPECT_EQ(origin.requestsTo("/video").size(), 2u) << "the page is loaded again";
    EXPECT_EQ(browser->title(), "Video page");
    ASSERT_TRUE(browser->progressView());
    EXPECT_EQ(browser->progressView()->superview(), nav->view());
}
