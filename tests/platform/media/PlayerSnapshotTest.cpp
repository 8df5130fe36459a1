#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/foundation/Files.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/SnapshotPixels.hpp"
#include "tests/support/ScriptedOrigin.hpp"

// A snapshot draws a player on screen with the picture at its position,
// letterboxed in its view; without loaded media, or when the media cannot
// be read any more, the view stays the black box it is.
namespace {

namespace fs = std::filesystem;
using namespace platform::media;
using platform::ui::Rect;

const fs::path kMedia = fs::path(MATCHDAY_SAMPLE_DATA_DIR) / "media";
using testsupport::SnapshotPixels;
constexpr std::uint32_t kBlack = 0x000000;

// Every pixel of the rectangle is black.
bool allBlack(const SnapshotPixels& s, Rect r) {
    return s.countNear(int(r.x), int(r.y), int(r.width), int(r.height), kBlack, 0) == int(r.width * r.height);
}
int colourful(const SnapshotPixels& s, Rect r) {
    return s.count(int(r.x), int(r.y), int(r.width), int(r.height), SnapshotPixels::colourful);
}

class PlayerSnapshotTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        auto bytes = platform::files::readAll(kMedia / "goal-clip.mp4");
        ASSERT_TRUE(bytes);
        origin->serveBytes("/goal-clip.mp4", *bytes, "video/mp4");
        window = platform::ui::Window::make();
        auto screen = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->backgroundColor = platform::ui::Color::white();
        // 4:3 for a 16:9 clip: bars above and below the picture.
        player->view()->setFrame(kArea);
        screen->view()->addSubview(player->view());
    }
    void TearDown() override {
        player.reset();
        AppHomeTest::TearDown();
    }
    SnapshotPixels snapshot(const std::string& name) {
        EXPECT_FALSE(platform::ui::ScreenSnapshot::write(home / name).has_value());
        return SnapshotPixels::read(home / name);
    }
    void loadAndPause(double at) {
        player->setContentURL(origin->url("/goal-clip.mp4"));
        player->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return player->playbackState() == MoviePlaybackStatePlaying; }));
        player->pause();
        player->setCurrentPlaybackTime(at);
    }

    const Rect kArea{0, 100, 320, 240};
    // 320 x 180 in the middle of the 240 points.
    const Rect kPicture{0, 130, 320, 180};
    std::unique_ptr<testsupport::ScriptedOrigin> origin = std::make_unique<testsupport::ScriptedOrigin>();
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<MoviePlayer> player = MoviePlayer::create();
};

TEST_F(PlayerSnapshotTest, APlayerWithMediaIsDrawnWithThePictureAtItsPositionLetterboxed) {
    EXPECT_TRUE(allBlack(snapshot("none.png"), kArea)) << "no media: a black box";
    player->setContentURL(origin->url("/goal-clip.mp4"));
    EXPECT_TRUE(allBlack(snapshot("unloaded.png"), kArea)) << "not loaded yet";

    loadAndPause(1.0);
    auto first = snapshot("one.png");
    EXPECT_GT(colourful(first, kPicture.insetBy(2, 2)), 316 * 176 / 2) << "the test pattern";
    EXPECT_TRUE(allBlack(first, {0, 100, 320, 29})) << "the bar above";
    EXPECT_TRUE(allBlack(first, {0, 311, 320, 29})) << "the bar below";
    EXPECT_EQ(first.at(5, 50), 0xffffffu) << "nothing outside the player's view";

    // The same place draws the same picture, read once; another place another picture.
    const auto fetched = origin->requestsTo("/goal-clip.mp4").size();
    auto again = snapshot("again.png");
    EXPECT_EQ(again.pixels, first.pixels);
    EXPECT_EQ(origin->requestsTo("/goal-clip.mp4").size(), fetched);
    player->setCurrentPlaybackTime(3.0);
    EXPECT_NE(snapshot("three.png").pixels, first.pixels);
}

TEST_F(PlayerSnapshotTest, MediaThatCannotBeReadAnyMoreLeavesTheBlackBox) {
    loadAndPause(2.0);
    origin.reset();  // the server is gone: nothing answers at its port
    EXPECT_TRUE(allBlack(snapshot("gone.png"), kArea));
}

}  // namespace
