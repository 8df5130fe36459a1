#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.hpp"
#include "platform/services/ScannerFrameSource.hpp"
#include "platform/ui/Geometry.hpp"

namespace platform {

// Barcode formats in the scanner component's numbering.
enum class BarcodeFormat {
    Aztec = 0,
    Codabar = 1,
    Code39 = 2,
    Code93 = 3,
    Code128 = 4,
    DataMatrix = 5,
    EAN8 = 6,
    EAN13 = 7,
    ITF = 8,
    MaxiCode = 9,
    PDF417 = 10,
    QRCode = 11,
    RSS14 = 12,
    RSSExpanded = 13,
    UPCA = 14,
    UPCE = 15,
    UPCEANExtension = 16,
};

struct ScanResult {
    std::string text;
    int barcodeFormat = static_cast<int>(BarcodeFormat::QRCode);
};

// The camera picture's layer; the screen places it and takes it away.
struct CapturePreviewLayer {
    ui::Rect frame;
    bool inSuperlayer = false;
    void removeFromSuperlayer() { inSuperlayer = false; }
};

class ScannerCapture;

class ScannerCaptureDelegate {
public:
    virtual ~ScannerCaptureDelegate() = default;
    virtual void captureResult(ScannerCapture& capture, const ScanResult& result) = 0;
};

// The scanner component's capture object. While running it takes a frame
// from its frame source every frameInterval seconds on the main loop's
// clock and looks for a code inside the scan rectangle (given in a 320 x 480
// reference frame and mapped onto the picture's pixels; an empty rectangle
// means the whole picture). Every decoded frame reaches the delegate, on
// the main loop, like a camera that keeps seeing the same code.
// The picture is taken as the screen shows it: rotation is recorded only.
class ScannerCapture : public std::enable_shared_from_this<ScannerCapture> {
public:
    static constexpr double kReferenceWidth = 320;
    static constexpr double kReferenceHeight = 480;

    static std::shared_ptr<ScannerCapture> create();
    ~ScannerCapture();

    int back() const { return 0; }
    int front() const { return 1; }
    void setCamera(int camera) { camera_ = camera; }
    int camera() const { return camera_; }
    // The platform's focus modes: 0 locked, 1 auto, 2 continuous auto.
    void setFocusMode(int mode) { focusMode_ = mode; }
    int focusMode() const { return focusMode_; }
    void setRotation(double degrees) { rotation_ = degrees; }
    double rotation() const { return rotation_; }
    const std::shared_ptr<CapturePreviewLayer>& layer() const { return layer_; }
    void setScanRect(const ui::Rect& rect) { scanRect_ = rect; }
    const ui::Rect& scanRect() const { return scanRect_; }

    // Becoming the result receiver starts the capture; none stops it.
    void setDelegate(std::weak_ptr<ScannerCaptureDelegate> delegate);
    std::shared_ptr<ScannerCaptureDelegate> delegate() const { return delegate_.lock(); }

    void start();
    void stop();
    bool running() const { return running_; }

    void setFrameSource(std::shared_ptr<FrameSource> source);
    void setFrameInterval(double seconds);
    double frameInterval() const { return frameInterval_; }

    // Tests: decode this frame now (a result is delivered on the main loop);
    // answers what was found. Nothing happens while stopped.
    std::optional<ScanResult> feedFrame(const GrayFrame& frame);
    // Tests: deliver a result as if decoded (while running).
    void injectResult(const ScanResult& result);

    // The decoder on its own: codes inside the rectangle (320 x 480 reference).
    static std::optional<ScanResult> decode(const GrayFrame& frame, const ui::Rect& scanRect);

private:
    ScannerCapture() = default;
    void deliver(const ScanResult& result);
    void scheduleFrames();
    void takeFrame();

    int camera_ = 0;
    int focusMode_ = 0;
    double rotation_ = 0;
    std::shared_ptr<CapturePreviewLayer> layer_ = std::make_shared<CapturePreviewLayer>();
    ui::Rect scanRect_;
    std::weak_ptr<ScannerCaptureDelegate> delegate_;
    bool running_ = false;
    std::shared_ptr<FrameSource> source_;
    double frameInterval_ = 0.1;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
