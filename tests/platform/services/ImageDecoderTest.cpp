// Decoding pictures from outside: PNG and JPEG to RGBA, and every hostile
// input refused with a reason before any pixel is allocated for it.
#include <gtest/gtest.h>

#include "platform/services/BitmapBudget.hpp"
#include "platform/services/ImageDecoder.hpp"
#include "tests/platform/services/ImageTestPictures.hpp"

namespace {

using namespace imagetest;
using platform::decodeImage;
using Pixels = std::shared_ptr<const platform::ui::Bitmap>;

TEST(ImageDecoder, SamplePngAndJpegDecodeToTheirSizeAndColours) {
    auto logo = decodeImage(samplePicture("team-arsenal.png"));
    // decodeImage returns either shared RGBA pixels or an Error; the assert prints the error's
    // description when decoding fails.
    ASSERT_TRUE(std::holds_alternative<Pixels>(logo)) << std::get<platform::Error>(logo).description;
    auto& png = *std::get<Pixels>(logo);
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 64);
    // Pixels are stored row by row, four bytes each, so the alpha of pixel (x, y) sits at (y *
    // width + x) * 4 + 3. Index 3 is the top-left corner, and (32 * 64 + 4) * 4 + 3 = 8211 is
    // column 4 of row 32.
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
    // The damaged cases below halve each file or overwrite it from byte 60 on, so the samples must
    // be long enough for those cuts to leave a real header and lose real data.
    ASSERT_GT(png.size(), 200u);
    ASSERT_GT(jpeg.size(), 200u);
    // Each case must fail in its own way. Bytes with no known signature are an unknown type,
    // broken structure is corrupt, a declared side past 4096 is too large, and a zero width is
    // corrupt rather than small. The last case inflates to 64 rows of 1 filter byte plus 256 pixel
    // bytes, 16,448 bytes, then 4 << 20 = 4,194,304 more, which counts as too many bytes.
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
        // Rows of a 64 x 64 picture, then 4 MiB more in the same stream.
        {"a PNG whose data inflates past its rows", rgbaPng(64, 64, 8, std::string(64 * (1 + 64 * 4), '\0'), 4 << 20),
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

// The decoder a thread keeps between pictures carries nothing of a bad
// file over: the next good one decodes exactly as on a fresh thread.
TEST(ImageDecoder, AJpegAfterDamagedOnesDecodesAsItDoesAlone) {
    const std::string jpeg = samplePicture("thumb-101.jpg");
    auto alone = decodeImage(jpeg);
    ASSERT_TRUE(std::holds_alternative<Pixels>(alone));
    // Two kinds of broken JPEG are tried, a half file and a bare start; after each, the good
    // file's pixels must match the reference byte for byte.
    for (const std::string& bad : {jpeg.substr(0, jpeg.size() / 2), jpeg.substr(0, 3)}) {
        EXPECT_TRUE(std::holds_alternative<platform::Error>(decodeImage(bad)));
        auto after = decodeImage(jpeg);
        ASSERT_TRUE(std::holds_alternative<Pixels>(after)) << std::get<platform::Error>(after).description;
        EXPECT_EQ(std::get<Pixels>(after)->rgba, std::get<Pixels>(alone)->rgba);
    }
}

TEST(ImageDecoder, PicturesAreScaledDownAtDecodeToWhatTheViewShowsAndNoFurther) {
    // Expected sizes follow from whole-number division. The logo fits 16 by a divisor of 4. A side
    // of 4096 fits 320 by 12, giving 341, since 13 would give 315. The thumbnail divided by 4 is
    // 40 wide and, as the JPEG codec scales it, 23 high from 22.5. A view larger than the picture,
    // or no view at all, leaves it at full size with reduced false.
    struct Case {
        const char* what;
        std::string bytes;
        platform::PixelSize fit;
        int width, height;
        bool reduced;
    } cases[] = {
        {"a logo for a quarter of its size", samplePicture("team-arsenal.png"), {16, 16}, 16, 16, true},
        {"a logo for a larger view", samplePicture("team-arsenal.png"), {100, 100}, 64, 64, false},
        {"a logo with no view", samplePicture("team-arsenal.png"), {}, 64, 64, false},
        {"a thumbnail scaled by the JPEG codec", samplePicture("thumb-101.jpg"), {40, 20}, 40, 23, true},
        {"a picture of exactly the cap", plainPng(4096, 4096), {320, 180}, 341, 341, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decodeImage(c.bytes, c.fit);
        ASSERT_TRUE(std::holds_alternative<Pixels>(decoded)) << std::get<platform::Error>(decoded).description;
        const auto& p = *std::get<Pixels>(decoded);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
        EXPECT_EQ(p.reduced, c.reduced);
    }
}

TEST(ImageDecoder, SixteenBitPngsAreReadAsSrgbAndCmykJpegsDecode) {
    // Two pixels: dark blue-green, and mid grey at half alpha; no gamma chunk.
    std::string row("\0", 1);
    // Each 16-bit sample is written high byte first after the row's filter byte 0. The expected
    // 8-bit values are the high bytes, so 0x0e0e gives 14, 0x1c1c gives 28 and 0x8080 gives 128.
    for (std::uint16_t sample : {0x0000, 0x0e0e, 0x1c1c, 0xffff, 0x8080, 0x8080, 0x8080, 0x8080})
        row += {char(sample >> 8), char(sample & 0xff)};
    auto deep = decodeImage(rgbaPng(2, 1, 16, row));
    ASSERT_TRUE(std::holds_alternative<Pixels>(deep)) << std::get<platform::Error>(deep).description;
    EXPECT_EQ(std::get<Pixels>(deep)->rgba, (std::vector<std::uint8_t>{0, 14, 28, 255, 128, 128, 128, 128}));

    // Inverted as Adobe writes them: 255 is no ink. Black ink darkens every channel.
    struct CmykCase {
        const char* name;
        std::uint8_t cmyk[4];
        int rgb[3];
    };
    // Each channel is its value times black over 255: 255 * 128 / 255 = 128 for half black, and
    // 255 * 64 / 255 = 64 for the grey.
    const CmykCase cases[] = {
        {"red, no black", {255, 0, 0, 255}, {255, 0, 0}},
        {"dark red, half black", {255, 0, 0, 128}, {128, 0, 0}},
        {"dark grey, black only", {255, 255, 255, 64}, {64, 64, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cmyk = decodeImage(cmykJpeg(16, 16, c.cmyk));
        ASSERT_TRUE(std::holds_alternative<Pixels>(cmyk)) << std::get<platform::Error>(cmyk).description;
        const auto& p = *std::get<Pixels>(cmyk);
        ASSERT_EQ(p.width, 16);
        // JPEG is lossy, so each channel may miss by up to 4.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.rgba[i], c.rgb[i], 4) << "channel " << i;
        EXPECT_EQ(p.rgba[3], 255);
    }
}

TEST(ImageDecoder, KeptPicturesCountAgainstTheBudgetUntilTheirLastHolderLetsGo) {
    using platform::BitmapBudget;
    const std::string logo = samplePicture("team-arsenal.png");
    const std::size_t before = BitmapBudget::used();
    // The limit leaves room for exactly two 64 x 64 RGBA logos, 16,384 bytes each, above what
    // other holders already use.
    BitmapBudget::setLimit(before + 2 * 64 * 64 * 4);
    auto first = decodeImage(logo), second = decodeImage(logo), third = decodeImage(logo);
    EXPECT_EQ(BitmapBudget::used(), before + 2 * 64 * 64 * 4);
    ASSERT_TRUE(std::holds_alternative<Pixels>(first) && std::holds_alternative<Pixels>(second));
    // The third decode is refused, and the used count checked just above shows it added nothing to
    // the budget.
    ASSERT_TRUE(std::holds_alternative<platform::Error>(third));
    EXPECT_EQ(std::get<platform::Error>(third).code, platform::kImageOverBudget);
    // Dropping the only holder of the first bitmap returns its 16,384 bytes.
    first = Pixels();
    EXPECT_EQ(BitmapBudget::used(), before + 64 * 64 * 4);
    EXPECT_TRUE(std::holds_alternative<Pixels>(decodeImage(logo))) << "room again once one is let go";
    // Restores the default so later tests are not held to this limit.
    BitmapBudget::setLimit(BitmapBudget::kDefaultLimit);
}

}  // namespace
