/*
 * Reduces decoded RGBA pictures by a whole factor. coverFactor picks the largest factor that keeps
 * both sides at or above a target size, and shrinkBy averages each factor x factor block of the
 * source into one output pixel.
 */
#include "platform/services/BitmapShrink.hpp"

#include <algorithm>
#include <cstdint>

namespace platform {

int coverFactor(int width, int height, PixelSize fit) {
    if (fit.width <= 0 || fit.height <= 0) return 1;
    // Integer division floors each ratio and the smaller one wins, so both sides still cover the
    // target: 1920 x 1080 against 500 x 270 gives min(3, 4) = 3.
    return std::max(1, std::min(width / fit.width, height / fit.height));
}

ui::Bitmap shrinkBy(const ui::Bitmap& source, int factor) {
    ui::Bitmap out;
    if (factor <= 1) {
        out = source;
        return out;
    }
    // Sides are floored, so source columns and rows past the last whole block are left out.
    out.width = std::max(1, source.width / factor);
    out.height = std::max(1, source.height / factor);
    out.reduced = true;
    out.rgba.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    const std::size_t stride = std::size_t(source.width) * 4;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            std::uint64_t r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const std::uint8_t* p = source.rgba.data() + std::size_t(y * factor + dy) * stride + std::size_t(x) * factor * 4;
                for (int dx = 0; dx < factor; ++dx, p += 4) {
                    r += std::uint64_t(p[0]) * p[3];
                    g += std::uint64_t(p[1]) * p[3];
                    b += std::uint64_t(p[2]) * p[3];
                    a += p[3];
                }
            }
            std::uint8_t* o = out.rgba.data() + (std::size_t(y) * out.width + x) * 4;
            const std::uint64_t n = std::uint64_t(factor) * factor;
            // Colour is the alpha-weighted mean, rounded. A 2 x 2 block with one opaque red pixel
            // and three clear ones gives red 255 and alpha (255 + 2) / 4 = 64.
            o[0] = a ? std::uint8_t((r + a / 2) / a) : 0;
            o[1] = a ? std::uint8_t((g + a / 2) / a) : 0;
            o[2] = a ? std::uint8_t((b + a / 2) / a) : 0;
            o[3] = std::uint8_t((a + n / 2) / n);
        }
    }
    return out;
}

}  // namespace platform
