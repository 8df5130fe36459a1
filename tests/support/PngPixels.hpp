#pragma once
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/ui/Geometry.hpp"

namespace testsupport {

// A PNG file's pixels as 0xRRGGBB, for what a snapshot drew where.
struct PngPixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    static PngPixels read(const std::filesystem::path& file) {
        PngPixels png;
        auto* s = cairo_image_surface_create_from_png(file.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s);
            png.width = cairo_image_surface_get_width(s);
            png.height = cairo_image_surface_get_height(s);
            const int stride = cairo_image_surface_get_stride(s);
            const auto* data = cairo_image_surface_get_data(s);
            for (int y = 0; y < png.height; ++y)
                for (int x = 0; x < png.width; ++x)
                    png.pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffff);
        }
        cairo_surface_destroy(s);
        return png;
    }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // The colours inside a rectangle (in pixels, clipped to the picture).
    std::set<std::uint32_t> colours(platform::ui::Rect r) const {
        std::set<std::uint32_t> found;
        forEach(r, [&](std::uint32_t pixel) { found.insert(pixel); });
        return found;
    }
    // The share of a rectangle's pixels that are of a clear hue, not black,
    // grey or white: what texts and placeholders never are, and most of a
    // test pattern is.
    double colourfulShare(platform::ui::Rect r) const {
        std::size_t all = 0, colourful = 0;
        forEach(r, [&](std::uint32_t pixel) {
            const int red = int(pixel >> 16), green = int(pixel >> 8 & 0xff), blue = int(pixel & 0xff);
            ++all;
            colourful += std::max({red, green, blue}) - std::min({red, green, blue}) > 64;
        });
        return all ? double(colourful) / double(all) : 0;
    }

private:
    template <typename F>
    void forEach(platform::ui::Rect r, F&& f) const {
        for (int y = std::max(0, int(r.y)); y < std::min(height, int(r.maxY())); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(width, int(r.maxX())); ++x) f(at(x, y));
    }
};

}  // namespace testsupport
