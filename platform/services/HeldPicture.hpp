#pragma once
#include "platform/services/ScannerFrameSource.hpp"
#include "platform/ui/Geometry.hpp"

namespace platform {

// A picture a person holds up to the back camera: they bring it to the
// scan area until it fills it, as near or as far as a camera allows. The
// camera frame is the 320 x 480 reference frame at twice its size; the
// picture is scaled to fit the scan area with its aspect kept, centred on
// it, on a grey surround. A camera neither magnifies a picture more than
// kMaxEnlargement times nor takes it in from further than kMaxReduction
// times smaller, so a picture far too large shows only its middle in the
// scan area and one far too small stays a speck: neither scans.
class HeldPicture {
public:
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 960;
    static constexpr double kMaxEnlargement = 4;
    static constexpr double kMaxReduction = 4;

    // `scanRect` in the reference frame, as the capture holds it; empty:
    // the whole frame.
    static GrayFrame cameraFrame(const GrayFrame& picture, const ui::Rect& scanRect);
    // Whether the picture is more than kMaxReduction times the scan area's
    // size: the camera cannot take all of it in, and it does not scan.
    static bool tooLarge(const GrayFrame& picture, const ui::Rect& scanRect);
};

}  // namespace platform
