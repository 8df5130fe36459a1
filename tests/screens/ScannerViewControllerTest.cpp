/*
 * Drives the scanner screen through its camera capture, either by pointing an image frame source
 * at a generated QR picture or by injecting results directly. Each frame is produced by advancing
 * the main run loop. The fixture presents the scanner inside a new navigation and keeps that
 * navigation in `nav`. Most tests check, after each result, the browser push or the result alert,
 * the vibration count and `isShow()`. `isShow()` stays true while further results are being
 * ignored and goes false once the screen accepts results again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Environment.hpp"
#include "platform/services/Pasteboard.hpp"
#include "platform/services/ScannerFrameSource.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/AlertView.hpp"
#include "tests/screens/BrowserFixture.hpp"
#include "tests/support/QrPicture.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::ScanResult;
using platform::ui::AlertView;
using platform::ui::Button;
using platform::ui::NavigationController;
using platform::ui::Rect;

namespace {

// The fixture adds the scanner's presentation, camera feeding and vibration counting to the shared
// screen fixture; `host`, `home`, `finishTransition` and `waitFor` come from that base.
class ScannerViewControllerTest : public screentest::ScreenTest {
protected:
    // As the home tab opens it: in a new navigation, presented.
    std::shared_ptr<ScannerViewController> openScanner() {
        // gtest's ASSERT macros only work in void functions, so this helper checks with EXPECT and
        // returns null; callers then stop with their own ASSERT_TRUE.
        auto scanner = Tools::mainStoryboard().instantiate<ScannerViewController>("ScannerViewController");
        EXPECT_TRUE(scanner);
        if (!scanner) return nullptr;
        nav = Tools::navigationController(scanner);
        host->presentViewController(nav, true);
        finishTransition();
        return scanner;
    }
    // The camera looks at a picture file; one frame per frameInterval.
    void pointCameraAt(const std::shared_ptr<ScannerViewController>& scanner, const std::filesystem::path& picture) {
        // Because this helper returns void it can use ASSERT_FALSE, but a failure there only
        // leaves the helper, so the calling test goes on with the previous frame source.
        auto source = std::make_shared<platform::ImageFrameSource>(picture);
        ASSERT_FALSE(source->error());
        scanner->capture()->setFrameSource(source);
    }
    // Moves the main run loop 0.1 s ahead, which these tests take as the time for one camera frame
    // to reach the scanner.
    static void nextFrame() { platform::RunLoop::main().advance(0.1); }
    // Returns how many vibrations have been played in total. Tests compare it before and after a
    // result to tell whether that result was handled or ignored.
    static std::size_t vibrations() {
        std::size_t n = 0;
        // Counts only played ids equal to 4095.
        for (auto id : platform::Vibration::shared().played()) n += id == 4095;
        // Every played id must be 4095, so any other id played makes the count and the list size
        // differ.
        EXPECT_EQ(n, platform::Vibration::shared().played().size()) << "only the vibration is played";
        return n;
    }

    // Set by openScanner; later tests read the pushed browser and the stack depth from it.
    std::shared_ptr<NavigationController> nav;
};

}  // namespace

// The capture layer sits under the scanner's own views, and its frame fills the whole view.
TEST_F(ScannerViewControllerTest, CameraIsSetUpUnderTheOverlayViews) {
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    auto capture = scanner->capture();
    ASSERT_TRUE(capture);
    // The capture must use the back camera; focus mode 2 and rotation 90 are the exact values the
    // capture object reports.
    EXPECT_EQ(capture->camera(), capture->back());
    EXPECT_EQ(capture->focusMode(), 2);
    EXPECT_EQ(capture->rotation(), 90);
    EXPECT_TRUE(capture->layer()->inSuperlayer);
    EXPECT_EQ(capture->layer()->frame, scanner->view()->bounds());
    // The capture runs as soon as the screen is shown and reports to the scanner as its delegate.
    EXPECT_TRUE(capture->running()) << "the screen receives results";
    EXPECT_EQ(capture->delegate(), scanner);

    // The last three subviews, from bottom to top, are the scan rectangle, the decoded label and
    // the indicator, so all three draw above the camera layer.
    auto& subviews = scanner->view()->subviews();
    ASSERT_GE(subviews.size(), 3u);
    EXPECT_EQ(subviews[subviews.size() - 3], scanner->scanRectView());
    EXPECT_EQ(subviews[subviews.size() - 2], scanner->decodedLabel());
    EXPECT_EQ(subviews[subviews.size() - 1], scanner->scanIndicateView());
}

// In the expected figures, x is (320 - 200) / 2 = 60 and the width is 200. On the 568-high screen,
// y and height are 184 and 200 scaled by 480 over the view height: 568 when full screen, 504 below
// the bars. On the 480-high screen the scale is 1 and y is (480 - 200) / 2 = 140.
TEST_F(ScannerViewControllerTest, ScanRectangleIsTheCentredSquareInTheReferenceFrame) {
    struct Case {
        platform::Size screen;
        bool inNavigation;  // below the bar, else full screen
        Rect expected;
    } cases[] = {
        {{320, 568}, false, {60, 184.0 * 480 / 568, 200, 200.0 * 480 / 568}},
        {{320, 480}, false, {60, 140, 200, 200}},
        // Below a 64 pt status and navigation bar the view is 504 high.
        {{320, 568}, true, {60, 184.0 * 480 / 504, 200, 200.0 * 480 / 504}},
    };
    for (const auto& c : cases) {
        // Both 568 cases share this trace value; the inNavigation flag tells them apart.
        SCOPED_TRACE(c.screen.height);
        // The screen size must be set before the storyboard builds the screen, because the
        // rectangle comes from the view size at presentation.
        platform::Environment::current().screenSize = c.screen;
        auto scanner = Tools::mainStoryboard().instantiate<ScannerViewController>("ScannerViewController");
        ASSERT_TRUE(scanner);
        // Presenting without animation lets the capture's rectangle be read at once, with no
        // transition to finish.
        if (c.inNavigation) {
            host->presentViewController(Tools::navigationController(scanner), false);
        } else {
            host->presentViewController(scanner, false);
        }
        auto rect = scanner->capture()->scanRect();
        EXPECT_DOUBLE_EQ(rect.x, c.expected.x);
        EXPECT_DOUBLE_EQ(rect.y, c.expected.y);
        EXPECT_DOUBLE_EQ(rect.width, c.expected.width);
        EXPECT_DOUBLE_EQ(rect.height, c.expected.height);
        // Each case dismisses its screen, so the next case presents into an empty host.
        host->dismissViewController(false);
    }
    // The figures a 320 x 568 phone gives.
    EXPECT_NEAR(184.0 * 480 / 568, 155.49, 0.005);
    EXPECT_NEAR(200.0 * 480 / 568, 169.01, 0.005);
}

// The QR picture encodes a live origin address. One frame pushes the browser with that address.
// While the browser is on show, frames are ignored. Back pops only the browser and takes results
// again.
TEST_F(ScannerViewControllerTest, ScannedWebAddressOpensInTheBrowserAndBackResumesScanning) {
    testsupport::ScriptedOrigin origin;
    origin.on("GET", "/live",
              testsupport::ScriptedResponse::text("<title>Live</title><video src='a.mp4'></video>", "text/html"));
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    // The picture is written under the fixture's home directory and stays in view, so every later
    // frame decodes the same code again.
    pointCameraAt(scanner, testsupport::writeQrPicture(home / "address.png", origin.url("/live?id=7")));

    // One frame is enough to decode the code, vibrate once and push the browser.
    nextFrame();
    auto browser = std::dynamic_pointer_cast<WebViewController>(nav->topViewController());
    ASSERT_TRUE(browser) << "the browser is pushed";
    EXPECT_EQ(browser->URL, origin.url("/live?id=7"));
    // The browser knows the scanner pushed it; this controls its buttons, checked below.
    EXPECT_TRUE(browser->isScanner);
    EXPECT_EQ(vibrations(), 1u);
    // The scanner stays in the "showing a result" state for as long as the browser is on top.
    EXPECT_TRUE(scanner->isShow());

    // The camera still sees the code while the browser is shown: ignored.
    finishTransition();
    // The page must have finished loading before the extra frames, so an ignored frame cannot be
    // confused with a slow push.
    ASSERT_TRUE(waitFor([&] { return browser->title() == "Live"; }));
    nextFrame();
    nextFrame();
    // Still two controllers and one vibration: frames that arrive during the browser's life are
    // dropped, not queued.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(vibrations(), 1u);

    // Pushed by the scanner: a flipped back button, no close button.
    EXPECT_FALSE(browser->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(browser->progressView());
    EXPECT_EQ(browser->progressView()->superview(), nav->view());
    auto back = std::dynamic_pointer_cast<Button>(browser->navigationItem().leftBarButtonItem()->customView);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentImage(), platform::ui::Image::named("btn_R"));
    // A horizontal scale of -1 mirrors the arrow image so it points back.
    EXPECT_EQ(back->transform().scaleX, -1);
    ASSERT_TRUE(back->tap());
    finishTransition();
    EXPECT_EQ(nav->topViewController(), scanner);
    // Back only popped the browser; the navigation stays presented on the host.
    EXPECT_EQ(host->presentedViewController(), nav) << "only the browser went";
    // The progress bar sits on the navigation's view, so popping the browser must take it off.
    EXPECT_FALSE(browser->progressView()->superview());
    // Once the scanner is visible again it accepts results, and the next frame decodes the same
    // code again.
    EXPECT_FALSE(scanner->isShow()) << "shown again: results are taken";

    // The code is still in front of the camera, so this frame vibrates a second time and pushes a
    // new browser.
    nextFrame();
    EXPECT_EQ(vibrations(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<WebViewController>(nav->topViewController()));
}

// Text without an http prefix shows an alert with title, message and a single confirm button.
// Frames decoded while the alert is up are ignored. Pressing confirm re-arms the scanner, so the
// next frame alerts again.
TEST_F(ScannerViewControllerTest, PlainTextCodeShowsTheResultAlertUntilConfirmed) {
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    // The encoded text is non-ASCII, so the alert must show the decoded string byte for byte.
    pointCameraAt(scanner, testsupport::writeQrPicture(home / "text.png", "会员卡 0042"));

    // A plain-text result never pushes a browser: the stack keeps only the scanner.
    nextFrame();
    auto alert = AlertView::latest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "扫描结果");
    EXPECT_EQ(alert->message, "会员卡 0042");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确认");
    EXPECT_EQ(vibrations(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Further codes wait for the confirmation.
    nextFrame();
    nextFrame();
    // shownHistory counts every alert ever shown, so 1 means the two ignored frames showed
    // nothing.
    EXPECT_EQ(AlertView::shownHistory().size(), 1u);
    EXPECT_EQ(vibrations(), 1u);

    // The confirm button re-arms the scanner before the next frame arrives.
    ASSERT_TRUE(alert->pressButton("确认"));
    EXPECT_FALSE(scanner->isShow());
    nextFrame();
    // The next frame raises a second alert, because the camera still sees the same text.
    EXPECT_EQ(AlertView::shownHistory().size(), 2u);
    EXPECT_EQ(vibrations(), 2u);
}

TEST_F(ScannerViewControllerTest, PrefixDecidesBetweenBrowserAndAlert) {
    struct Case {
        std::string text;
        bool browser;
        std::string url;
    } cases[] = {
        {"https://example.com/a", true, "https://example.com/a"},
        {"HTTP://example.com/a", false, ""},  // the prefix test is exact
        {"httpbin", true, "httpbin"},
        {"http://bad address", true, ""},  // makes no address: nothing to load
        {"ftp://example.com/a", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto scanner = openScanner();
        ASSERT_TRUE(scanner);
        // The alert count before injecting, so each case only checks its own alerts.
        auto alerts = AlertView::shownHistory().size();
        // Format 11 is the QR Code entry in the names table of the last test.
        scanner->capture()->injectResult(ScanResult{c.text, 11});
        // advance(0) delivers the injected result without letting any frame time pass.
        platform::RunLoop::main().advance(0);
        auto browser = std::dynamic_pointer_cast<WebViewController>(nav->topViewController());
        EXPECT_EQ(bool(browser), c.browser);
        // Each case produces exactly one outcome: either a browser or one new alert, never both.
        EXPECT_EQ(AlertView::shownHistory().size(), alerts + (c.browser ? 0 : 1));
        if (browser) {
            EXPECT_EQ(browser->URL, c.url);
        }
        // A browser with an empty URL still offers the copy action, which must leave the
        // pasteboard empty.
        if (browser && c.url.empty()) {
            finishTransition();
            browser->moreAction();
            ASSERT_TRUE(browser->pageActionSheet()->pressButton("复制地址"));
            EXPECT_FALSE(platform::Pasteboard::general().string()) << "no address to copy";
        }
        // Cleanup before the next case: closes every alert still on screen by its first button,
        // then dismisses the navigation.
        for (auto& a : AlertView::visibleAlerts()) a->pressButton(0);
        host->dismissViewController(false);
    }
}

// Two results injected before the loop runs: the first is handled and the second is dropped,
// because the scanner is already busy.
TEST_F(ScannerViewControllerTest, TwoCodesInQuickSuccessionAreHandledOnce) {
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    scanner->capture()->injectResult(ScanResult{"first", 11});
    // This https result would push a browser if it were handled; the stack depth below shows it
    // was not.
    scanner->capture()->injectResult(ScanResult{"https://example.com/second", 11});
    platform::RunLoop::main().advance(0);

    // One alert, showing "first", one vibration and no push.
    EXPECT_EQ(AlertView::shownHistory().size(), 1u);
    EXPECT_EQ(AlertView::latest()->message, "first");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(vibrations(), 1u);
}

// Tapping close blocks results at once, but the capture keeps running and stays attached until the
// dismissal has finished. Only then is it stopped, dropped and its layer removed.
TEST_F(ScannerViewControllerTest, CloseReleasesTheCaptureOnlyAfterTheDismissal) {
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    auto capture = scanner->capture();
    auto layer = capture->layer();

    ASSERT_TRUE(scanner->closeButton()->tap());
    // isShow goes true at the tap, so nothing decoded during the dismissal animation is shown.
    EXPECT_TRUE(scanner->isShow()) << "no results while leaving";
    EXPECT_TRUE(capture->running());
    EXPECT_EQ(scanner->capture(), capture);
    // A result that arrives during the dismissal is ignored: no alert, and no vibration.
    capture->injectResult(ScanResult{"late", 11});
    platform::RunLoop::main().advance(0);
    EXPECT_TRUE(AlertView::shownHistory().empty());

    finishTransition();
    EXPECT_FALSE(host->presentedViewController());
    // When the transition ends, the scanner no longer holds a capture, and the old capture has
    // stopped.
    EXPECT_FALSE(scanner->capture());
    EXPECT_FALSE(capture->running());
    EXPECT_FALSE(layer->inSuperlayer);
    EXPECT_EQ(vibrations(), 0u);
}

// Maps each format code to a name. Codes 9 and 17, and the out-of-range -1, all map to "Unknown".
TEST_F(ScannerViewControllerTest, FormatCodesHaveTheComponentsNames) {
    const std::pair<int, const char*> names[] = {
        {0, "Aztec"},         {1, "CODABAR"},      {2, "Code 39"},     {3, "Code 93"},
        {4, "Code 128"},      {5, "Data Matrix"},  {6, "EAN-8"},       {7, "EAN-13"},
        {8, "ITF"},           {9, "Unknown"},      {10, "PDF417"},     {11, "QR Code"},
        {12, "RSS 14"},       {13, "RSS Expanded"}, {14, "UPCA"},      {15, "UPCE"},
        {16, "UPC/EAN extension"}, {17, "Unknown"}, {-1, "Unknown"},
    };
    // barcodeFormatToString is static, so no screen is needed.
    for (const auto& [code, name] : names) EXPECT_EQ(ScannerViewController::barcodeFormatToString(code), name) << code;
}
