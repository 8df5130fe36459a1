#pragma once
// A snapshot PNG read back for checks that do not depend on the font:
// whether a region holds more than one colour, or a colour near a given one.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace testsupport {

struct SnapshotPixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB

    static SnapshotPixels read(const std::filesystem::path& file) {
        SnapshotPixels png;
        auto* s = cairo_image_surface_create_from_png(file.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            png.width = cairo_image_surface_get_width(s);
            png.height = cairo_image_surface_get_height(s);
            int stride = cairo_image_surface_get_stride(s);
            auto* data = cairo_image_surface_get_data(s);
            for (int y = 0; y < png.height; ++y)
                for (int x = 0; x < png.width; ++x)
                    png.pixels.push_back(*reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4) & 0xffffff);
        }
        cairo_surface_destroy(s);
        return png;
    }

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

    // Whether c is within tolerance of rgb in each component (0..255).
    static bool near(std::uint32_t c, std::uint32_t rgb, int tolerance = 24) {
        for (int shift : {16, 8, 0}) {
            int a = static_cast<int>((c >> shift) & 0xff), b = static_cast<int>((rgb >> shift) & 0xff);
            if (std::abs(a - b) > tolerance) return false;
        }
        return true;
    }
    static double brightness(std::uint32_t c) {
        return (((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff)) / (3 * 255.0);
    }

    // Of a clear hue, not black, grey or white: what texts, placeholders and
    // a player's empty box never are, and most of a video's test pattern is.
    static bool colourful(std::uint32_t c) {
        const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
        return std::max({r, g, b}) - std::min({r, g, b}) > 64;
    }

    // How many pixels of the region (x, y, width, height; cut to the picture) match.
    int count(int x, int y, int w, int h, const std::function<bool(std::uint32_t)>& match) const {
        int n = 0;
        for (int j = std::max(0, y); j < std::min(height, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(width, x + w); ++i) n += match(at(i, j)) ? 1 : 0;
        return n;
    }
    int countNear(int x, int y, int w, int h, std::uint32_t rgb, int tolerance = 24) const {
        return count(x, y, w, h, [&](std::uint32_t c) { return near(c, rgb, tolerance); });
    }
    // Whether something is drawn there: not every pixel is the first one's colour.
    bool varies(int x, int y, int w, int h) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        std::uint32_t first = at(x, y);
        return count(x, y, w, h, [&](std::uint32_t c) { return !near(c, first, 8); }) > 0;
    }
};

}  // namespace testsupport
