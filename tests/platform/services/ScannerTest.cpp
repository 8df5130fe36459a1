/*
 * Tests barcode reading for the scanner component. Codes drawn by ZXing's writer into white grey
 * frames are decoded by ScannerCapture::decode, either inside a scan rectangle given in the
 * coordinates of a 320 x 480 screen and scaled to the picture, or over the whole picture when the
 * rectangle is empty. A capture with a frame source and a delegate reads frames on the main run
 * loop and hands each result to the delegate, never inside the call. HeldPicture::cameraFrame
 * turns any picture into a 640 x 960 camera frame. Further tests cover the component's format
 * numbers, fed frames and injected results, its plain properties, and rejected picture files.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <png.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.hpp"
#include "platform/services/HeldPicture.hpp"
#include "platform/services/Scanner.hpp"
#include "tests/support/QrPicture.hpp"
#include "tests/support/AppHome.hpp"

using platform::GrayFrame;
using platform::ScannerCapture;
using platform::ScanResult;

namespace {

// A white picture of the given size with a code drawn at (x, y).
GrayFrame pictureWithCode(ZXing::BarcodeFormat format, const std::string& text, int codeW, int codeH, int x, int y,
                          int width = 640, int height = 960) {
    // The frame starts all white (255), stored row by row as width * height bytes.
    GrayFrame frame{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
    auto bits = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, codeW, codeH);
    auto pixels = ZXing::ToMatrix<std::uint8_t>(bits);
    // The code's pixels are copied to offset (x, y) at index row * width + column. Whatever would
    // fall past the right or bottom edge is left out.
    for (int r = 0; r < pixels.height(); ++r)
        for (int c = 0; c < pixels.width(); ++c)
            if (x + c < width && y + r < height)
                frame.pixels[static_cast<std::size_t>(y + r) * width + x + c] = pixels.get(c, r);
    return frame;
}

// Writes an 8-bit grey PNG with libpng's simplified API. Row stride 0 means rows of exactly width
// bytes. Returns false if libpng reports a failure.
bool writePng(const std::filesystem::path& path, const GrayFrame& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, path.c_str(), 0, frame.pixels.data(), 0, nullptr) != 0;
}

class RecordingCaptureDelegate : public platform::ScannerCaptureDelegate {
public:
    std::vector<ScanResult> results;
    void captureResult(ScannerCapture&, const ScanResult& r) override { results.push_back(r); }
};

class ScannerTest : public testsupport::AppHomeTest {
protected:
    // Each test gets a fresh capture and a fresh delegate. The capture has no delegate until a
    // test sets one, and without a delegate it does not run.
    std::shared_ptr<ScannerCapture> capture = ScannerCapture::create();
    std::shared_ptr<RecordingCaptureDelegate> delegate = std::make_shared<RecordingCaptureDelegate>();
    // The screen's rectangle on a 320 x 480 screen, as the component gets it.
    platform::ui::Rect centred{60, 140, 200, 200};
};

}  // namespace

TEST_F(ScannerTest, QrCodePictureFileIsScannedIntoTheDelegateOnTheMainLoop) {
    // On the 640 x 960 picture the rectangle doubles to 120..520 x 280..680. The 240-pixel code at
    // (200, 360) covers 200..440 x 360..600, which lies inside it.
    auto picture = pictureWithCode(ZXing::BarcodeFormat::QRCode, "https://example.com/live?id=7", 240, 240, 200, 360);
    auto png = home / "code.png";
    auto pgm = home / "code.pgm";
    ASSERT_TRUE(writePng(png, picture));
    // The same frame is also written as PGM, so both file readers are checked against identical
    // pixels.
    ASSERT_TRUE(platform::writeFramePgm(pgm, picture));

    for (const auto& file : {png, pgm}) {
        auto source = std::make_shared<platform::ImageFrameSource>(file);
        ASSERT_FALSE(source->error()) << source->error()->description;
        capture->setScanRect(centred);
        capture->setFrameSource(source);
        capture->setDelegate(delegate);
        EXPECT_TRUE(capture->running());
        // Results are cleared after the delegate is set, so each file's count starts from zero
        // even though the capture and delegate are reused.
        delegate->results.clear();

        platform::RunLoop::main().advance(0.1);
        ASSERT_EQ(delegate->results.size(), 1u) << file;
        EXPECT_EQ(delegate->results[0].text, "https://example.com/live?id=7");
        // 11 is the component's number for QR codes, as the format test lists.
        EXPECT_EQ(delegate->results[0].barcodeFormat, 11);

        // The camera keeps seeing the code: one result per frame.
        platform::RunLoop::main().advance(0.25);
        // Two more frames fall within the next 0.25 seconds, bringing the total to three.
        EXPECT_EQ(delegate->results.size(), 3u);

        // Once stopped, the capture reports nothing more, even after a full second.
        capture->stop();
        platform::RunLoop::main().advance(1);
        EXPECT_EQ(delegate->results.size(), 3u);
    }
}

TEST_F(ScannerTest, CodeOutsideTheScanRectangleIsNotRead) {
    // Top-left corner of the picture; the rectangle maps to pixels 120..520 x 280..680.
    auto picture = pictureWithCode(ZXing::BarcodeFormat::QRCode, "corner", 200, 200, 0, 0);
    // The code sits entirely outside the scaled rectangle, so nothing is read. An empty rectangle
    // means the whole picture.
    EXPECT_FALSE(ScannerCapture::decode(picture, centred));
    ASSERT_TRUE(ScannerCapture::decode(picture, {}));  // the whole picture
    EXPECT_EQ(ScannerCapture::decode(picture, {})->text, "corner");

    // The rectangle follows the picture's size: on a 320 x 480 picture the
    // same rectangle covers 60..260 x 140..340.
    auto small = pictureWithCode(ZXing::BarcodeFormat::QRCode, "centre", 180, 180, 70, 150, 320, 480);
    // At 320 x 480 the scale is 1. The code covers 70..250 x 150..330, which lies inside the
    // rectangle.
    EXPECT_EQ(ScannerCapture::decode(small, centred).value_or(ScanResult{}).text, "centre");
    EXPECT_FALSE(ScannerCapture::decode(small, {400, 0, 100, 100}));  // off the picture
    // A rectangle made from a zero-sized view is not a number: read nothing, never crash.
    double nan = std::nan("");
    // A NaN rectangle yields no result.
    EXPECT_FALSE(ScannerCapture::decode(small, {nan, nan, nan, nan}));
    // A rectangle far larger than the picture still reads the code, instead of reading nothing.
    EXPECT_FALSE(ScannerCapture::decode(small, {-1e300, -1e300, 2e300, 2e300}).value_or(ScanResult{}).text.empty());
}

// A picture held up to the camera fills the scan area whatever its size,
// within what a camera can do: a plain qrencode-shaped picture scans, one
// far too large shows only its middle there and reads nothing.
TEST_F(ScannerTest, AHeldPictureFillsTheScanAreaWithinWhatACameraCanTake) {
    // moduleSize is the pixel size of one code module in the written picture; reads says whether
    // the code must scan.
    struct Case {
        std::string name;
        std::string text;
        int moduleSize;
        bool reads;
    } cases[] = {
        {"text.png", "Hello from a plain QR picture", 3, true},
        {"address.png", "https://example.com/live?id=7", 3, true},
        {"one-pixel-modules.png", "tiny", 1, true},
        {"poster.png", "far too large", 150, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // writeQrencodePicture writes the file and returns its path. loadFrameImage reads the file
        // into an optional grey frame.
        auto picture = platform::loadFrameImage(testsupport::writeQrencodePicture(home / c.name, c.text, c.moduleSize));
        ASSERT_TRUE(picture);
        // The camera frame is 640 x 960 whatever the source picture's size.
        auto frame = platform::HeldPicture::cameraFrame(*picture, centred);
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.height, 960);
        auto result = ScannerCapture::decode(frame, centred);
        // Modules of 1 or 3 pixels still read. A code with 150-pixel modules shows only its middle
        // and gives nothing.
        EXPECT_EQ(result.has_value(), c.reads);
        if (result) {
            EXPECT_EQ(result->text, c.text);
        }
    }
    // A camera-sized picture with a small code in its middle scans too,
    // and what is not a picture of anything gives the grey surround only.
    auto camera = platform::loadFrameImage(testsupport::writeQrPicture(home / "camera.png", "centre"));
    ASSERT_TRUE(camera);
    EXPECT_EQ(ScannerCapture::decode(platform::HeldPicture::cameraFrame(*camera, centred), centred)
                  .value_or(ScanResult{})
                  .text,
              "centre");
    // An empty picture still gives a full 640 x 960 frame of surround, with nothing to read.
    auto empty = platform::HeldPicture::cameraFrame(GrayFrame{}, centred);
    EXPECT_EQ(empty.pixels.size(), 640u * 960u);
    EXPECT_FALSE(ScannerCapture::decode(empty, centred));
}

TEST_F(ScannerTest, FormatsAreNumberedAsTheComponentNamesThem) {
    struct Case {
        ZXing::BarcodeFormat format;
        std::string text;
        int width, height;
        // code is the component's number for each format, for example 4 for Code 128 and 11 for
        // QR.
        int code;
        // When a case gives no fourth value, this default copies text, which is declared before
        // it, so decoded equals text.
        std::string decoded = text;  // Codabar drops its start and stop letters
    } cases[] = {
        {ZXing::BarcodeFormat::Aztec, "aztec text", 300, 300, 0},
        {ZXing::BarcodeFormat::Codabar, "A123456A", 400, 100, 1, "123456"},
        {ZXing::BarcodeFormat::ITF, "12345678", 400, 100, 8},
        {ZXing::BarcodeFormat::UPCA, "123456789012", 400, 100, 14},
        {ZXing::BarcodeFormat::Code39, "CODE39", 400, 100, 2},
        {ZXing::BarcodeFormat::Code128, "code 128", 400, 100, 4},
        {ZXing::BarcodeFormat::DataMatrix, "matrix", 200, 200, 5},
        {ZXing::BarcodeFormat::EAN13, "5901234123457", 400, 100, 7},
        {ZXing::BarcodeFormat::PDF417, "pdf text", 400, 200, 10},
        {ZXing::BarcodeFormat::QRCode, "qr", 200, 200, 11},
    };
    for (auto& c : cases) {
        // Each code is drawn at (100, 300) in the default 640 x 960 picture and decoded over the
        // whole picture.
        auto picture = pictureWithCode(c.format, c.text, c.width, c.height, 100, 300);
        auto result = ScannerCapture::decode(picture, {});
        ASSERT_TRUE(result) << ZXing::ToString(c.format);
        EXPECT_EQ(result->barcodeFormat, c.code) << ZXing::ToString(c.format);
        EXPECT_EQ(result->text, c.decoded);
    }
}

TEST_F(ScannerTest, TestsFeedFramesAndInjectResultsOnlyWhileRunning) {
    auto picture = pictureWithCode(ZXing::BarcodeFormat::QRCode, "fed", 200, 200, 220, 380);
    // Before a delegate is set, feedFrame returns false and the injected result is dropped, so
    // nothing arrives after the loop turns.
    EXPECT_FALSE(capture->feedFrame(picture));  // not started
    capture->injectResult({"ignored", 11});
    platform::RunLoop::main().advance(0);
    EXPECT_TRUE(delegate->results.empty());

    capture->setDelegate(delegate);
    ASSERT_TRUE(capture->feedFrame(picture));
    EXPECT_TRUE(delegate->results.empty());  // delivered on the loop, not inside the call
    capture->injectResult({"plain text", 4});
    platform::RunLoop::main().advance(0);
    // The fed frame's result and the injected result both arrive on the next turn, in the order of
    // the calls.
    ASSERT_EQ(delegate->results.size(), 2u);
    EXPECT_EQ(delegate->results[0].text, "fed");
    EXPECT_EQ(delegate->results[1].text, "plain text");
    EXPECT_EQ(delegate->results[1].barcodeFormat, 4);

    // A result already on its way is dropped once the capture stops.
    capture->injectResult({"late", 11});
    // Clearing the delegate stops the capture, and the "late" result already queued is never
    // delivered.
    capture->setDelegate({});
    EXPECT_FALSE(capture->running());
    platform::RunLoop::main().advance(0);
    EXPECT_EQ(delegate->results.size(), 2u);
}

TEST_F(ScannerTest, CaptureKeepsTheComponentProperties) {
    // The back camera is the default; the front camera is numbered 1.
    EXPECT_EQ(capture->camera(), capture->back());
    capture->setCamera(capture->front());
    EXPECT_EQ(capture->camera(), 1);
    capture->setFocusMode(2);
    capture->setRotation(90);
    // The layer's frame and inSuperlayer are plain fields that are set directly.
    capture->layer()->frame = {0, 0, 320, 568};
    capture->layer()->inSuperlayer = true;
    capture->setScanRect({60, 155.49, 200, 169.01});
    EXPECT_EQ(capture->focusMode(), 2);
    EXPECT_EQ(capture->rotation(), 90);
    // The scan rectangle comes back exactly as given, fractional values included.
    EXPECT_EQ(capture->scanRect(), (platform::ui::Rect{60, 155.49, 200, 169.01}));
    capture->layer()->removeFromSuperlayer();
    EXPECT_FALSE(capture->layer()->inSuperlayer);
}

TEST_F(ScannerTest, BadPictureFilesGiveAnErrorAndNoFrames) {
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(home / name, std::ios::binary) << bytes;
        return home / name;
    };
    // The bad files are: missing; empty; pixel data too short for 10 x 10; a negative width; a
    // 99999 x 99999 size; a sample of 99 above the maximum of 15; a PNG signature followed by
    // junk; plain text. Each one must give an error and no frame.
    std::filesystem::path files[] = {
        home / "missing.png",
        write("empty.pgm", ""),
        write("short.pgm", "P5\n10 10\n255\nabc"),
        write("header.pgm", "P5\n-3 10\n255\n"),
        write("huge.pgm", "P5\n99999 99999\n255\n"),
        write("value.pgm", "P2\n2 1\n15\n3 99\n"),
        write("fake.png", "\x89PNG\r\n\x1a\nnot really"),
        write("text.txt", "hello"),
    };
    for (auto& f : files) {
        platform::ImageFrameSource source(f);
        EXPECT_TRUE(source.error()) << f;
        EXPECT_FALSE(source.nextFrame()) << f;
    }
    // A well-formed ASCII grey map with a comment reads fine.
    platform::ImageFrameSource ok(write("ok.pgm", "P2\n# tiny\n2 1\n15\n0 15\n"));
    ASSERT_TRUE(ok.nextFrame());
    // A second nextFrame call returns the same pixels again, so the source keeps giving its
    // picture.
    EXPECT_EQ(ok.nextFrame()->pixels, (std::vector<std::uint8_t>{0, 255}));
}
