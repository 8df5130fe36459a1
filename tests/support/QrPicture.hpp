#pragma once
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A PNG camera picture (640 x 960, twice the reference frame) with a QR
// code holding the text (UTF-8) in its middle.
inline std::filesystem::path writeQrPicture(const std::filesystem::path& path, const std::string& text) {
    const int width = 640, height = 960, side = 240;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 255);
    auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                    .setMargin(10)
                    .setEncoding(ZXing::CharacterSet::UTF8)
                    .encode(text, side, side);
    auto code = ZXing::ToMatrix<std::uint8_t>(bits);
    int x0 = (width - code.width()) / 2, y0 = (height - code.height()) / 2;
    for (int r = 0; r < code.height(); ++r)
        for (int c = 0; c < code.width(); ++c)
            pixels[static_cast<std::size_t>(y0 + r) * width + x0 + c] = code.get(c, r);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

}  // namespace testsupport
