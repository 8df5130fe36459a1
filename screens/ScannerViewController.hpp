#pragma once
#include <memory>
#include <string>

#include "core/util/UniversalViewController.hpp"
#include "platform/services/Scanner.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

namespace platform::ui {
class Storyboard;
}

// Reads QR codes and barcodes with the back camera. A web address opens in
// the in-app browser, any other text shows in an alert; each accepted code
// vibrates the phone. Results are ignored while one is being handled.
class ScannerViewController : public UniversalViewController,
                              public platform::ScannerCaptureDelegate,
                              public platform::ui::AlertViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "ScannerViewController";
    static constexpr const char* kResultTitle = "扫描结果";
    static constexpr const char* kConfirmTitle = "确认";
    static constexpr double kScanAreaSide = 200;
    static constexpr int kBackCameraFocusMode = 2;  // continuous auto-focus
    static constexpr double kRotationDegrees = 90;

    // The scene: the screen with its scan frame, label and indicator.
    static void registerScene(platform::ui::Storyboard& storyboard);

    // The component's name of a barcode format code; "Unknown" for others.
    static std::string barcodeFormatToString(int format);

    // The capture object while the screen is open; none once it closed.
    const std::shared_ptr<platform::ScannerCapture>& capture() const { return capture_; }
    // Outlets (owned by the view).
    std::shared_ptr<platform::ui::View> scanRectView() const { return scanRectView_.lock(); }
    std::shared_ptr<platform::ui::Label> decodedLabel() const { return decodedLabel_.lock(); }
    std::shared_ptr<platform::ui::ImageView> scanIndicateView() const { return scanIndicateView_.lock(); }
    std::shared_ptr<platform::ui::Button> closeButton() const { return closeButton_.lock(); }
    // While yes, results are ignored.
    bool isShow() const { return isShow_; }

    // The close button.
    void close();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void captureResult(platform::ScannerCapture& capture, const platform::ScanResult& result) override;
    void clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;

    // The centred 200 x 200 pt square scaled into the component's 320 x 480 frame.
    platform::ui::Rect scanRectForView();

private:
    void openAddress(const std::string& text);
    void showText(const std::string& text);

    std::shared_ptr<platform::ScannerCapture> capture_;
    std::weak_ptr<platform::ui::View> scanRectView_;
    std::weak_ptr<platform::ui::Label> decodedLabel_;
    std::weak_ptr<platform::ui::ImageView> scanIndicateView_;
    std::weak_ptr<platform::ui::Button> closeButton_;
    bool isShow_ = false;
};
