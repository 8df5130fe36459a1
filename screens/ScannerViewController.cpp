/*
 * Runs the camera scanning screen: loadView lays a scan square, label, scan line and close button
 * over a black root, viewDidLoad creates the back-camera capture and brings the overlay views to
 * the front, and viewWillAppear gives the capture its delegate and scan rectangle. Each result
 * reaches captureResult, which sends text starting with "http" to the browser screen and other
 * text to an alert. The isShow_ flag gates results: it is cleared once the screen has appeared or
 * the alert is confirmed, and set while a result is handled or the screen is leaving. Closing
 * dismisses first and only then stops and releases the capture.
 */
#include "screens/ScannerViewController.hpp"

#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/web/Url.hpp"
#include "screens/WebViewController.hpp"

using platform::ui::Button;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

void ScannerViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<ScannerViewController>(); });
}

// Maps the scanner component's numeric format code to a display name; a code with no case below,
// such as 9 or a negative value, gives "Unknown".
std::string ScannerViewController::barcodeFormatToString(int format) {
    switch (format) {
        case 0: return "Aztec";
        case 1: return "CODABAR";
        case 2: return "Code 39";
        case 3: return "Code 93";
        case 4: return "Code 128";
        case 5: return "Data Matrix";
        case 6: return "EAN-8";
        case 7: return "EAN-13";
        case 8: return "ITF";
        case 10: return "PDF417";
        case 11: return "QR Code";
        case 12: return "RSS 14";
        case 13: return "RSS Expanded";
        case 14: return "UPCA";
        case 15: return "UPCE";
        case 16: return "UPC/EAN extension";
        default: return "Unknown";
    }
}

// What the scene lays over the camera picture: the scan-area frame, a
// label, the scan indicator, and the close button.
void ScannerViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    auto b = root->bounds();
    // The camera picture fills the view; black stands for it before the
    // first frame, and the white frame, label and close button read over it.
    root->backgroundColor = platform::ui::Color::black();
    // The scan square is centred in the root bounds; for a 375 x 667 view its origin is (87.5,
    // 233.5) and its side 200.
    Rect area{b.width / 2 - kScanAreaSide / 2, b.height / 2 - kScanAreaSide / 2, kScanAreaSide, kScanAreaSide};

    auto frame = View::make<View>(area);
    frame->borderWidth = 1;
    frame->borderColor = platform::ui::Color::white();
    frame->backgroundColor = platform::ui::Color::clear();
    auto label = View::make<Label>(Rect{0, area.maxY() + 16, b.width, 21});
    label->textAlignment = platform::ui::TextAlignment::Center;
    label->textColor = platform::ui::Color::white();
    // The scan line starts as a 2 pt strip lying on the square's top edge, as wide as the square.
    auto indicator = View::make<ImageView>(Rect{area.x, area.y, area.width, 2});
    indicator->image = platform::ui::Image::named("scan_line");
    auto close = View::make<Button>(Rect{b.width - 60, 20, 50, 34});
    close->setTitle("关闭");
    close->setTitleColor(platform::ui::Color::white());
    // The button's action holds the controller only weakly, so a view the controller owns does not
    // keep it alive; a tap after the controller is gone does nothing.
    std::weak_ptr<ScannerViewController> weak = std::static_pointer_cast<ScannerViewController>(shared_from_this());
    close->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->close();
        },
        ControlEvent::TouchUpInside, weak);
    for (auto v : std::initializer_list<std::shared_ptr<View>>{frame, label, indicator, close}) root->addSubview(v);
    // These members are weak; being subviews of the root is what keeps these views alive.
    scanRectView_ = frame;
    decodedLabel_ = label;
    scanIndicateView_ = indicator;
    closeButton_ = close;
}

void ScannerViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    capture_ = platform::ScannerCapture::create();
    capture_->setCamera(capture_->back());
    capture_->setFocusMode(kBackCameraFocusMode);
    capture_->setRotation(kRotationDegrees);
    auto root = view();
    capture_->layer()->frame = root->bounds();
    capture_->layer()->inSuperlayer = true;
    for (auto v : std::initializer_list<std::shared_ptr<View>>{scanRectView(), decodedLabel(), scanIndicateView()})
        if (v) root->bringSubviewToFront(v);
}

void ScannerViewController::viewWillAppear(bool animated) {
    UniversalViewController::viewWillAppear(animated);
    // Once close has released the capture there is nothing to set up.
    if (!capture_) return;
    auto me = std::static_pointer_cast<ScannerViewController>(shared_from_this());
    // The delegate is passed weakly so the capture does not own the controller; the layer frame
    // and scan rectangle are refreshed on every appearance.
    capture_->setDelegate(std::weak_ptr<platform::ScannerCaptureDelegate>(me));
    capture_->layer()->frame = view()->bounds();
    capture_->setScanRect(scanRectForView());
}

void ScannerViewController::viewDidAppear(bool animated) {
    UniversalViewController::viewDidAppear(animated);
    // Results are accepted only once the screen is fully on show, including on return from the
    // browser pushed by openAddress.
    isShow_ = false;
}

void ScannerViewController::viewWillDisappear(bool animated) {
    UniversalViewController::viewWillDisappear(animated);
    // Leaving the screen, by close or by a push, stops further results from being handled.
    isShow_ = true;
}

Rect ScannerViewController::scanRectForView() {
    // The square is centred on the screen, while the scale comes from the view's frame. With
    // screen and frame both 375 x 667 the square is at (87.5, 233.5), side 200; the scale is
    // 320/375 ≈ 0.853 by 480/667 ≈ 0.720, giving about (74.7, 168.0, 170.7, 143.9).
    auto screen = platform::Environment::current().screenSize;
    Rect square{screen.width / 2 - kScanAreaSide / 2, screen.height / 2 - kScanAreaSide / 2, kScanAreaSide,
                kScanAreaSide};
    // The component reads the rectangle in its 320 x 480 reference frame.
    auto frame = view()->frame();
    double sx = platform::ScannerCapture::kReferenceWidth / frame.width;
    double sy = platform::ScannerCapture::kReferenceHeight / frame.height;
    return {square.x * sx, square.y * sy, square.width * sx, square.height * sy};
}

void ScannerViewController::close() {
    std::weak_ptr<ScannerViewController> weak = std::static_pointer_cast<ScannerViewController>(shared_from_this());
    // The camera keeps running until the screen is fully gone.
    dismissViewController(true, [weak] {
        // If the controller is gone by the time the dismissal completes, the completion does
        // nothing.
        auto me = weak.lock();
        if (!me || !me->capture_) return;
        me->capture_->stop();
        me->capture_->layer()->removeFromSuperlayer();
        // With the capture reset, viewWillAppear skips its setup on any later appearance.
        me->capture_.reset();
    });
}

void ScannerViewController::captureResult(platform::ScannerCapture&, const platform::ScanResult& result) {
    // Setting the flag before anything else keeps a quick second result from opening a second
    // browser screen or alert.
    if (isShow_) return;
    isShow_ = true;
    if (result.text.starts_with("http")) {
        openAddress(result.text);
    } else {
        showText(result.text);
    }
    platform::Vibration::shared().playSystemSound(platform::Vibration::kSystemSoundVibrate);
}

void ScannerViewController::openAddress(const std::string& text) {
    auto browser = Tools::mainStoryboard().instantiate<WebViewController>(WebViewController::kStoryboardIdentifier);
    auto nav = navigationController();
    if (!browser || !nav) return;
    // A text that makes no address opens a browser with nothing to load.
    browser->URL = platform::url::fromString(text).value_or("");
    // Opened from the scanner, the browser gets a back button that pops it instead of a close
    // button that dismisses it.
    browser->isScanner = true;
    nav->pushViewController(browser, true);
}

void ScannerViewController::showText(const std::string& text) {
    // The controller, held weakly, is the alert's delegate, so confirming the alert reaches
    // clickedButtonAtIndex.
    auto me = std::static_pointer_cast<ScannerViewController>(shared_from_this());
    platform::ui::AlertView::make(kResultTitle, text, std::weak_ptr<platform::ui::AlertViewDelegate>(me),
                                  kConfirmTitle)
        ->show();
}

void ScannerViewController::clickedButtonAtIndex(platform::ui::AlertView&, long) {
    // Confirmed: scanning resumes.
    isShow_ = false;
}
