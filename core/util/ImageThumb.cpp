/*
 * Builds image records without drawing anything: a thumbnail keeps the requested size and notes
 * the aspect-fitted, centred rectangle its source would occupy.
 */
#include "core/util/ImageThumb.hpp"

namespace ImageThumb {

std::optional<Thumbnail> thumbnailWithImageWithoutScale(const std::optional<Image>& image, Size size) {
    if (!image) return std::nullopt;
    double W = size.width, H = size.height, w = image->size.width, h = image->size.height;
    Thumbnail t{Image{"", size, 1, Color::clear()}, {}};
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return t;  // nothing to fit: an empty transparent image
    // When the target is no wider than the source the width fits; otherwise the height fits, so
    // 100x50 for a 200x200 image draws at {25, 0, 50, 50}.
    if (W / H <= w / h) {
        double dh = h * W / w;
        t.drawnRect = {0, (H - dh) / 2, W, dh};
    } else {
        double dw = w * H / h;
        t.drawnRect = {(W - dw) / 2, 0, dw, H};
    }
    return t;
}

Image imageWithColor(Color color, Size size) { return Image{"", size, 1, color}; }

Image imageFromView(const platform::ui::View& view) {
    Image img{"", view.bounds().size(), 2, std::nullopt};
    if (view.opaque && view.backgroundColor) img.fill = view.backgroundColor;
    return img;
}

}  // namespace ImageThumb
