#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "platform/foundation/Files.hpp"
#include "platform/media/FrameGrabber.hpp"
#include "tests/support/ScriptedOrigin.hpp"

// The one picture a snapshot draws for a player: decoded from real sample
// media served over HTTP on 127.0.0.1, at the right time, and refused
// cleanly and in time when the media is not there, not media, or elsewhere.
namespace {

namespace fs = std::filesystem;
using namespace platform::media;
using Clock = std::chrono::steady_clock;

const fs::path kMedia = fs::path(MATCHDAY_SAMPLE_DATA_DIR) / "media";
// Ample for a loaded machine: a grab that works never comes near it.
constexpr double kGenerous = 60;

std::string sample(const std::string& name) {
    auto bytes = platform::files::readAll(kMedia / name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

std::size_t colourCount(const platform::ui::Bitmap& picture) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        colours.insert(std::uint32_t(picture.rgba[i]) << 16 | std::uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
    return colours.size();
}

std::shared_ptr<const platform::ui::Bitmap> pictureOf(const GrabbedFrame& grabbed) {
    if (auto* error = std::get_if<platform::Error>(&grabbed)) ADD_FAILURE() << error->description;
    auto* picture = std::get_if<std::shared_ptr<const platform::ui::Bitmap>>(&grabbed);
    return picture ? *picture : nullptr;
}

// The clip with its pixels declared 16:11 wide in the MPEG-4 stream's
// header (aspect_ratio_info 4): the decoder hands its pictures over with
// that pixel aspect.
std::string withWidePixels(std::string clip) {
    for (std::size_t at = clip.find(std::string("\0\0\x01", 3)); at != std::string::npos && at + 7 < clip.size();
         at = clip.find(std::string("\0\0\x01", 3), at + 3)) {
        if ((static_cast<unsigned char>(clip[at + 3]) & 0xf0) != 0x20) continue;  // not a layer header
        auto bit = [&](std::size_t n) { return (static_cast<unsigned char>(clip[at + 4 + n / 8]) >> (7 - n % 8)) & 1; };
        // random access (1), object type (8), layer identifier flag (1) [+ version (4), priority (3)]
        const std::size_t aspect = bit(9) ? 17 : 10;
        for (std::size_t n = 0; n < 4; ++n) {
            const std::size_t b = aspect + n;
            auto& byte = clip[at + 4 + b / 8];
            const unsigned mask = 1u << (7 - b % 8);
            const bool set = (0x4u >> (3 - n)) & 1;
            byte = char(set ? (static_cast<unsigned char>(byte) | mask) : (static_cast<unsigned char>(byte) & ~mask));
        }
    }
    return clip;
}

class FrameGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        origin.serveBytes("/goal-clip.mp4", sample("goal-clip.mp4"), "video/mp4");
        origin.serveBytes("/full-match.mp4", sample("full-match.mp4"), "video/mp4");
        origin.serveBytes("/wide-pixels.mp4", withWidePixels(sample("goal-clip.mp4")), "video/mp4");
        for (auto& entry : fs::directory_iterator(kMedia / "derby-highlights"))
            origin.serveBytes("/hls/" + entry.path().filename().string(), sample("derby-highlights" / entry.path().filename()),
                              entry.path().extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }
    std::shared_ptr<const platform::ui::Bitmap> grab(const std::string& address, double seconds) {
        return pictureOf(FrameGrabber({}, kGenerous).grab(address, seconds));
    }

    testsupport::ScriptedOrigin origin;
};

TEST_F(FrameGrabberTest, AnMp4AndAnHlsStreamGiveAPictureOfTheirSizeThatIsNotOneColour) {
    struct Case {
        std::string address;
        double seconds;
        int width, height;
    } cases[] = {
        {origin.url("/goal-clip.mp4"), 2.5, 192, 108},
        {origin.url("/goal-clip.mp4"), 0, 192, 108},
        {origin.url("/hls/index.m3u8"), 3, 96, 54},
        {origin.url("/wide-pixels.mp4"), 2.5, 279, 108},  // 192 pixels of 16:11 show 279 wide
        {(kMedia / "goal-clip.mp4").string(), 4.9, 192, 108},  // a downloaded file
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.address + " at " + std::to_string(c.seconds));
        auto picture = grab(c.address, c.seconds);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        ASSERT_EQ(picture->rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
        EXPECT_GT(colourCount(*picture), 16u) << "a test pattern has many colours";
        for (std::size_t i = 3; i < picture->rgba.size(); i += 4) ASSERT_EQ(picture->rgba[i], 255) << "opaque";
    }
}

TEST_F(FrameGrabberTest, ThePictureIsTheOneShownAtTheTimeAlsoBetweenKeyPictures) {
    // One picture a second, a key picture every ten: 57.5 s shows picture 57,
    // decoded on from the key picture at 50.
    const std::string address = origin.url("/full-match.mp4");
    auto at57 = grab(address, 57.0);
    auto within57 = grab(address, 57.5);
    auto at56 = grab(address, 56.5);
    auto at50 = grab(address, 50.2);
    ASSERT_TRUE(at57 && within57 && at56 && at50);
    EXPECT_EQ(within57->rgba, at57->rgba);
    EXPECT_NE(at56->rgba, at57->rgba);
    EXPECT_NE(at50->rgba, at57->rgba);
    // The same picture from the file on disk; past the end, the last one.
    auto fromFile = grab((kMedia / "full-match.mp4").string(), 57.5);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->rgba, at57->rgba);
    auto pastEnd = grab(address, 500);
    auto last = grab(address, 99.5);
    ASSERT_TRUE(pastEnd && last);
    EXPECT_EQ(pastEnd->rgba, last->rgba);
}

TEST_F(FrameGrabberTest, WhatIsNoMediaOrNotThereFailsCleanly) {
    origin.serveBytes("/text.mp4", "this is not a video at all, only some text", "video/mp4");
    origin.serveBytes("/noise.ts", std::string(64 * 1024, '\x47'), "video/mp2t");
    origin.serveBytes("/bad.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nnoise.ts\n#EXT-X-ENDLIST\n",
                      "application/vnd.apple.mpegurl");
    origin.serveBytes("/truncated.mp4", sample("goal-clip.mp4").substr(0, 600), "video/mp4");
    struct Case {
        std::string address;
        long code;
    } cases[] = {
        {origin.url("/text.mp4"), kFrameUnreadable},
        {origin.url("/missing.mp4"), kFrameUnreadable},
        {origin.url("/bad.m3u8"), kFrameUnreadable},
        {origin.url("/truncated.mp4"), kFrameUnreadable},
        {"http://127.0.0.1:" + std::to_string(testsupport::ScriptedOrigin::unusedPort()) + "/a.mp4", kFrameUnreadable},
        {(kMedia / "no-such-file.mp4").string(), kFrameUnreadable},
        {"ftp://127.0.0.1/a.mp4", kFrameUnreadable},
        {"relative/a.mp4", kFrameUnreadable},
        {"", kFrameUnreadable},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto grabbed = FrameGrabber({}, kGenerous).grab(c.address, 1);
        auto* error = std::get_if<platform::Error>(&grabbed);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, kFrameGrabErrorDomain);
        EXPECT_TRUE(error->code == c.code || error->code == kFrameNoPicture) << error->code << " " << error->description;
        EXPECT_FALSE(error->description.empty());
    }
}

TEST_F(FrameGrabberTest, ASilentServerCostsNoMoreThanTheTimeLimit) {
    // The media answers only after a minute, or its playlist does but a segment does not.
    testsupport::ScriptedResponse late;
    late.delaySeconds = 60;
    origin.on("GET", "/late.mp4", late);
    origin.on("GET", "/hls/2.ts", late);
    origin.on("GET", "/hls/3.ts", late);
    // At 3.99 s the pictures up to 3.96 s have come; the one that shows
    // 3.96 s is the last is in the late segment.
    for (auto [address, seconds] : {std::pair{origin.url("/late.mp4"), 0.0},
                                    {origin.url("/hls/index.m3u8"), 5.0},
                                    {origin.url("/hls/index.m3u8"), 3.99}}) {
        SCOPED_TRACE(address + " at " + std::to_string(seconds));
        const auto began = Clock::now();
        auto grabbed = FrameGrabber({}, 0.5).grab(address, seconds);
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        auto* error = std::get_if<platform::Error>(&grabbed);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, kFrameTimedOut) << error->description;
        // Well below the server's minute (and the players' own 15 s read time-out).
        EXPECT_LT(took, 10.0);
    }
}

TEST_F(FrameGrabberTest, AnAllowedOriginHoldsForTheMediaAndForWhatItsPlaylistNames) {
    testsupport::ScriptedOrigin other;
    other.serveBytes("/0.ts", sample("derby-highlights/0.ts"), "video/mp2t");
    origin.serveBytes("/elsewhere.m3u8",
                      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + other.url("/0.ts") + "\n#EXT-X-ENDLIST\n",
                      "application/vnd.apple.mpegurl");
    const FrameGrabber held(origin.baseUrl(), kGenerous);
    EXPECT_TRUE(pictureOf(held.grab(origin.url("/hls/index.m3u8"), 1))) << "its own segments";
    for (const std::string& address : {origin.url("/elsewhere.m3u8"), other.url("/0.ts")}) {
        SCOPED_TRACE(address);
        auto grabbed = held.grab(address, 0);
        auto* error = std::get_if<platform::Error>(&grabbed);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, kFrameRefused);
        EXPECT_NE(error->description.find("outside"), std::string::npos) << error->description;
    }
    EXPECT_EQ(other.requestCount(), 0u);
}

}  // namespace
