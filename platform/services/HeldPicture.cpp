/*
 * Renders what a camera would see of a picture held up to a scan area. frameArea maps the scan
 * rectangle into the camera frame, and fitScale finds the scale at which the picture just fills
 * it. cameraFrame clamps that scale to the camera's limits, centres the picture on the area and
 * samples it back through the scale for each frame pixel it covers. tooLarge applies the same fit
 * test to tell when the lower clamp would cut the picture off.
 */
#include "platform/services/HeldPicture.hpp"

#include <algorithm>
#include <cmath>

#include "platform/services/Scanner.hpp"

namespace platform {

namespace {

constexpr std::uint8_t kSurround = 150;  // a table under the picture

// The picture's grey over source pixels [x0, x1) x [y0, y1): the nearest
// one when enlarged, the average when reduced (as a lens blurs detail).
std::uint8_t sample(const GrayFrame& p, double x0, double y0, double x1, double y1) {
    // Edges are clamped into the picture, and right and bottom to at least one past left and top.
    // A zero-width region (x0 == x1, as the enlarged case passes) therefore reads exactly one
    // pixel.
    int left = std::clamp(static_cast<int>(std::floor(x0)), 0, p.width - 1);
    int top = std::clamp(static_cast<int>(std::floor(y0)), 0, p.height - 1);
    int right = std::clamp(static_cast<int>(std::ceil(x1)), left + 1, p.width);
    int bottom = std::clamp(static_cast<int>(std::ceil(y1)), top + 1, p.height);
    unsigned long sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) sum += p.pixels[static_cast<std::size_t>(y) * p.width + x];
    return static_cast<std::uint8_t>(sum / static_cast<unsigned long>((right - left) * (bottom - top)));
}

// The scan area in the camera's frame.
ui::Rect frameArea(const ui::Rect& scanRect) {
    const double sx = HeldPicture::kFrameWidth / ScannerCapture::kReferenceWidth;
    const double sy = HeldPicture::kFrameHeight / ScannerCapture::kReferenceHeight;
    // Adding the four coordinates lets one isfinite call catch a NaN or infinity in any of them.
    // Such a rectangle, like an empty one, falls back to the whole frame.
    return scanRect.isEmpty() || !std::isfinite(scanRect.x + scanRect.y + scanRect.width + scanRect.height)
               ? ui::Rect{0, 0, HeldPicture::kFrameWidth, HeldPicture::kFrameHeight}
               : ui::Rect{scanRect.x * sx, scanRect.y * sy, scanRect.width * sx, scanRect.height * sy};
}

// The scale at which the picture just fills the area, aspect kept.
double fitScale(const GrayFrame& picture, const ui::Rect& area) {
    // A 320 x 240 picture in a 640 x 960 area gives min(2, 4) = 2.
    return std::min(area.width / picture.width, area.height / picture.height);
}

}  // namespace

bool HeldPicture::tooLarge(const GrayFrame& picture, const ui::Rect& scanRect) {
    if (picture.empty()) return false;
    // A fit under 0.25 means the picture is more than four times the area on its binding side. For
    // example, 3000 pixels wide against 640 gives about 0.21.
    return fitScale(picture, frameArea(scanRect)) < 1 / kMaxReduction;
}

GrayFrame HeldPicture::cameraFrame(const GrayFrame& picture, const ui::Rect& scanRect) {
    GrayFrame frame{kFrameWidth, kFrameHeight,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, kSurround)};
    // A pixel buffer shorter than width x height is never read: the frame stays bare surround.
    if (picture.empty() || picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height)
        return frame;
    const ui::Rect area = frameArea(scanRect);
    double fit = fitScale(picture, area);
    // A huge picture stays at 0.25 and overflows the area, so only its middle shows. A tiny one
    // stays at 4 and remains small inside the area.
    double scale = std::clamp(fit, 1 / kMaxReduction, kMaxEnlargement);
    double w = picture.width * scale, h = picture.height * scale;
    double left = area.midX() - w / 2, top = area.midY() - h / 2;
    int x0 = std::max(0, static_cast<int>(std::floor(left))), x1 = std::min(kFrameWidth, static_cast<int>(std::ceil(left + w)));
    int y0 = std::max(0, static_cast<int>(std::floor(top))), y1 = std::min(kFrameHeight, static_cast<int>(std::ceil(top + h)));
    for (int y = y0; y < y1; ++y) {
        // Maps the frame row back to its source span. With scale 2 and top 100, row 104 covers
        // source rows [2, 2.5).
        double py0 = (y - top) / scale, py1 = (y + 1 - top) / scale;
        // Rows and columns from the rounded edges of the placed picture can map just outside it.
        // They are skipped and keep the surround.
        if (py1 <= 0 || py0 >= picture.height) continue;
        for (int x = x0; x < x1; ++x) {
            double px0 = (x - left) / scale, px1 = (x + 1 - left) / scale;
            if (px1 <= 0 || px0 >= picture.width) continue;
            // Enlarged: the pixel under this one's centre, so edges stay sharp.
            std::uint8_t v = scale >= 1 ? sample(picture, (px0 + px1) / 2, (py0 + py1) / 2, (px0 + px1) / 2, (py0 + py1) / 2)
                                        : sample(picture, px0, py0, px1, py1);
            frame.pixels[static_cast<std::size_t>(y) * kFrameWidth + x] = v;
        }
    }
    return frame;
}

}  // namespace platform
