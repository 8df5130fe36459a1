// Decoding pictures from outside: PNG and JPEG to RGBA, and every hostile
// input refused with a reason before any pixel is allocated for it.
#include <gtest/gtest.h>

#include "platform/services/ImageDecoder.hpp"
#include "tests/platform/services/ImageTestPictures.hpp"

namespace {

using namespace imagetest;
using platform::decodeImage;
using Pixels = std::shared_ptr<const platform::ui::Bitmap>;

TEST(ImageDecoder, SamplePngAndJpegDecodeToTheirSizeAndColours) {
    auto logo = decodeImage(samplePicture("team-arsenal.png"));
    ASSERT_TRUE(std::holds_alternative<Pixels>(logo)) << std::get<platform::Error>(logo).description;
    auto& png = *std::get<Pixels>(logo);
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 64);
    ASSERT_EQ(png.rgba.size(), 64u * 64u * 4u);
    EXPECT_EQ(png.rgba[3], 0) << "the logo's corner is transparent";
    EXPECT_EQ(png.rgba[(32 * 64 + 4) * 4 + 3], 255) << "its disc is opaque";

    auto thumb = decodeImage(samplePicture("thumb-101.jpg"));
    ASSERT_TRUE(std::holds_alternative<Pixels>(thumb)) << std::get<platform::Error>(thumb).description;
    auto& jpeg = *std::get<Pixels>(thumb);
    EXPECT_EQ(jpeg.width, 160);
    EXPECT_EQ(jpeg.height, 90);
    EXPECT_EQ(jpeg.rgba.size(), 160u * 90u * 4u);
    EXPECT_EQ(jpeg.rgba[3], 255);
}

TEST(ImageDecoder, HostileInputsAreRefusedWithTheirReason) {
    const std::string png = samplePicture("team-arsenal.png");
    const std::string jpeg = samplePicture("thumb-101.jpg");
    ASSERT_GT(png.size(), 200u);
    ASSERT_GT(jpeg.size(), 200u);
    struct Case {
        const char* what;
        std::string bytes;
        long code;
    } cases[] = {
        {"empty", "", platform::kImageUnknownType},
        {"text served as a picture", "<html><body>not found</body></html>", platform::kImageUnknownType},
        {"a PNG signature alone", png.substr(0, 8), platform::kImageCorrupt},
        {"a truncated PNG", png.substr(0, png.size() / 2), platform::kImageCorrupt},
        {"a PNG with damaged data", png.substr(0, 60) + std::string(png.size() - 60, '\x55'), platform::kImageCorrupt},
        {"a truncated JPEG", jpeg.substr(0, jpeg.size() / 2), platform::kImageCorrupt},
        {"a JPEG start alone", jpeg.substr(0, 3), platform::kImageCorrupt},
        {"a PNG of 100,000 x 100,000", pngHeader(100000, 100000), platform::kImageTooLarge},
        {"a PNG one pixel over the cap", pngHeader(4097, 4096), platform::kImageTooLarge},
        {"a PNG of width 0", pngHeader(0, 10), platform::kImageCorrupt},
        {"a JPEG of 65,000 x 65,000", jpegWithSize(jpeg, 65000, 65000), platform::kImageTooLarge},
        {"more bytes than the cap", png + std::string(platform::ImageLimits::kMaxBytes, '\0'),
         platform::kImageTooManyBytes},
    };
    for (const auto& c : cases) {
        auto result = decodeImage(c.bytes);
        ASSERT_TRUE(std::holds_alternative<platform::Error>(result)) << c.what;
        const auto& error = std::get<platform::Error>(result);
        EXPECT_EQ(error.domain, platform::kImageDecodeErrorDomain) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error.description;
        EXPECT_FALSE(error.description.empty()) << c.what;
    }
}

}  // namespace
