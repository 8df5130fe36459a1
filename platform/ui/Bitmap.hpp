#pragma once
#include <cstdint>
#include <vector>

namespace platform::ui {

// Decoded pixels of a picture: rows top to bottom, four bytes a pixel in
// the order red, green, blue, alpha (alpha not premultiplied).
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Scaled down at decode from a larger picture: a view that can show
    // more asks for it again rather than stretch this one.
    bool reduced = false;

    std::size_t byteCount() const { return rgba.size(); }
};

}  // namespace platform::ui
