/*
 * Captures barcodes from grey frames. Setting a live delegate starts the capture, and once it also
 * has a frame source a repeating main-loop timer pulls a frame every frameInterval_ seconds. Each
 * frame is cropped to the scan rectangle and read by ZXing. A result in a format the component can
 * name is posted to the delegate on a later turn. The timer and the posted work hold the capture
 * weakly and check running_, so a destroyed or stopped capture delivers nothing more.
 */
#include "platform/services/Scanner.hpp"

// Result::text() as UTF-8.
#define ZX_USE_UTF8 1

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <cmath>

namespace platform {

namespace {

// Formats outside this switch give no code, and decode() then treats the frame as unread.
std::optional<int> componentFormat(ZXing::BarcodeFormat f) {
    using F = ZXing::BarcodeFormat;
    switch (f) {
        case F::Aztec: return 0;
        case F::Codabar: return 1;
        case F::Code39: return 2;
        case F::Code93: return 3;
        case F::Code128: return 4;
        case F::DataMatrix: return 5;
        case F::EAN8: return 6;
        case F::EAN13: return 7;
        case F::ITF: return 8;
        case F::MaxiCode: return 9;
        case F::PDF417: return 10;
        case F::QRCode: return 11;
        case F::DataBar: return 12;
        case F::DataBarExpanded: return 13;
        case F::UPCA: return 14;
        case F::UPCE: return 15;
        default: return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<ScannerCapture> ScannerCapture::create() {
    // Owned by a shared_ptr here, as weak_from_this in scheduleFrames and deliver needs.
    return std::shared_ptr<ScannerCapture>(new ScannerCapture());
}

ScannerCapture::~ScannerCapture() {
    if (timer_) timer_->invalidate();
}

void ScannerCapture::setDelegate(std::weak_ptr<ScannerCaptureDelegate> delegate) {
    delegate_ = std::move(delegate);
    // A gone or empty delegate stops the capture.
    if (delegate_.lock()) {
        start();
    } else {
        stop();
    }
}

void ScannerCapture::start() {
    // Calling start while already running keeps the current timer.
    if (running_) return;
    running_ = true;
    scheduleFrames();
}

void ScannerCapture::stop() {
    running_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void ScannerCapture::setFrameSource(std::shared_ptr<FrameSource> source) {
    source_ = std::move(source);
    scheduleFrames();
}

void ScannerCapture::setFrameInterval(double seconds) {
    // Zero or negative intervals fall back to 0.1 seconds; each setter reschedules, replacing any
    // earlier timer.
    frameInterval_ = seconds > 0 ? seconds : 0.1;
    scheduleFrames();
}

void ScannerCapture::scheduleFrames() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // No timer runs until the capture is running and has a source.
    if (!running_ || !source_) return;
    std::weak_ptr<ScannerCapture> weak = weak_from_this();
    timer_ = RunLoop::main().every(frameInterval_, [weak] {
        if (auto self = weak.lock()) self->takeFrame();
    });
}

void ScannerCapture::takeFrame() {
    if (!running_ || !source_) return;
    if (auto frame = source_->nextFrame()) feedFrame(*frame);
}

std::optional<ScanResult> ScannerCapture::feedFrame(const GrayFrame& frame) {
    // The caller gets the result at once; the delegate hears of it on a later turn.
    if (!running_) return std::nullopt;
    auto result = decode(frame, scanRect_);
    if (result) deliver(*result);
    return result;
}

void ScannerCapture::injectResult(const ScanResult& result) {
    if (running_) deliver(result);
}

void ScannerCapture::deliver(const ScanResult& result) {
    std::weak_ptr<ScannerCapture> weak = weak_from_this();
    RunLoop::main().post([weak, result] {
        auto self = weak.lock();
        if (!self || !self->running_) return;
        if (auto d = self->delegate_.lock()) d->captureResult(*self, result);
    });
}

std::optional<ScanResult> ScannerCapture::decode(const GrayFrame& frame, const ui::Rect& scanRect) {
    if (frame.empty() || frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height)
        return std::nullopt;
    int left = 0, top = 0, right = frame.width, bottom = frame.height;
    if (!scanRect.isEmpty()) {
        // Scan rectangles are in reference coordinates: with a frame twice the reference width, x
        // = 10 lands at pixel 20, and floor and ceil widen the crop outward.
        double sx = frame.width / kReferenceWidth;
        double sy = frame.height / kReferenceHeight;
        // Clamped in floating point first: a rectangle computed from a
        // zero-sized view can be NaN or infinite, which no int can hold.
        auto pixel = [](double v, int limit) {
            // NaN fails v > 0 and becomes 0.
            if (!(v > 0)) return 0;
            return v >= limit ? limit : static_cast<int>(v);
        };
        left = pixel(std::floor(scanRect.x * sx), frame.width);
        top = pixel(std::floor(scanRect.y * sy), frame.height);
        right = pixel(std::ceil(scanRect.maxX() * sx), frame.width);
        bottom = pixel(std::ceil(scanRect.maxY() * sy), frame.height);
    }
    // A rectangle wholly outside the frame clamps to zero width or height and reads nothing.
    if (right <= left || bottom <= top) return std::nullopt;
    ZXing::ImageView image(frame.pixels.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
    ZXing::ImageView area = image.cropped(left, top, right - left, bottom - top);
    ZXing::DecodeHints hints;
    // Only the formats the component can name.
    using F = ZXing::BarcodeFormat;
    hints.setFormats(F::LinearCodes | F::Aztec | F::DataMatrix | F::MaxiCode | F::PDF417 | F::QRCode);
    ZXing::Result r = ZXing::ReadBarcode(area, hints);
    if (!r.isValid()) return std::nullopt;
    auto format = componentFormat(r.format());
    if (!format) return std::nullopt;
    return ScanResult{r.text(), *format};
}

}  // namespace platform
