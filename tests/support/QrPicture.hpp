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

// A QR picture shaped as `qrencode -o FILE TEXT` makes it: nothing but the
// code, 3 pixels a module, a quiet zone of 4 modules, black on white.
// `moduleSize` scales it, to make one far too large or too small.
inline std::filesystem::path writeQrencodePicture(const std::filesystem::path& path, const std::string& text,
                                                  int moduleSize = 3) {
    auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                    .setMargin(0)
                    .setEncoding(ZXing::CharacterSet::UTF8)
                    .encode(text, 0, 0);  // one pixel a module
    auto code = ZXing::ToMatrix<std::uint8_t>(bits);
    const int margin = 4, modules = code.width() + 2 * margin, side = modules * moduleSize;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side, 255);
    for (int r = 0; r < code.height(); ++r)
        for (int c = 0; c < code.width(); ++c)
            for (int y = 0; y < moduleSize; ++y)
                for (int x = 0; x < moduleSize; ++x)
                    pixels[static_cast<std::size_t>((margin + r) * moduleSize + y) * side + (margin + c) * moduleSize + x] =
                        code.get(c, r);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_GRAY;
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

}  // namespace testsupport
