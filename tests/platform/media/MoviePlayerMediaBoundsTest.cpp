#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MediaReader.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/media/MoviePlayerTesting.hpp"
#include "platform/net/Reachability.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

// What the player's media may make it do: media without data never
// plays, a player held to one origin reads nothing from elsewhere, and a
// playlist too long to be real is refused before it is built.
namespace {

namespace fs = std::filesystem;
using namespace platform::media;
using platform::RunLoop;

const fs::path kMedia = fs::path(MATCHDAY_SAMPLE_DATA_DIR) / "media";

class MediaBoundsTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        platform::NotificationCenter::defaultCenter().addObserver(
            kPlaybackStateDidChangeNotification, [this](const platform::Notification&) {
                states.push_back(player->playbackState());
            });
        platform::NotificationCenter::defaultCenter().addObserver(
            kLoadStateDidChangeNotification, [this](const platform::Notification&) {
                loadStates.push_back(player->loadState());
            });
    }
    void TearDown() override {
        player.reset();
        EXPECT_EQ(MoviePlayer::readerThreadCount(), 0u);
        AppHomeTest::TearDown();
    }

    std::string sample(const std::string& name) {
        auto bytes = platform::files::readAll(kMedia / name);
        EXPECT_TRUE(bytes) << name;
        return bytes.value_or("");
    }
    fs::path writeFile(const std::string& name, const std::string& bytes) {
        fs::path path = home / name;
        EXPECT_TRUE(platform::files::writeAtomically(path, bytes));
        return path;
    }
    bool failed() const { return std::count(loadStates.begin(), loadStates.end(), MovieLoadStateUnknown) > 0; }
    bool ended() const { return player->playbackState() == MoviePlaybackStatePaused; }
    void play(double seconds) {
        for (double t = 0; t < seconds; t += MoviePlayer::kTickInterval) {
            RunLoop::main().advance(MoviePlayer::kTickInterval);
            RunLoop::main().runUntil([] { return false; }, 0.005);
        }
    }
    void openAndWait(const std::string& url) {
        player->setContentURL(url);
        player->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return failed() || player->playbackState() == MoviePlaybackStatePlaying; }, 60));
    }

    std::shared_ptr<MoviePlayer> player = MoviePlayer::create();
    std::vector<int> states;
    std::vector<unsigned> loadStates;
};

// The start of an mp4 (its header and index, no samples) names a
// duration of 5 s; nothing in it can be played.
TEST_F(MediaBoundsTest, MediaThatEndsBeforeItsFirstPacketFailsToLoadAndNeverPlays) {
    testsupport::ScriptedOrigin origin;
    const std::string head = sample("goal-clip.mp4").substr(0, 64);
    origin.serveBytes("/head.mp4", head, "video/mp4");
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"file", "file://" + writeFile("head.mp4", head).string()},
        {"http", origin.url("/head.mp4")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        loadStates.clear();
        openAndWait(c.url);
        RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(loadStates, (std::vector<unsigned>{MovieLoadStateUnknown})) << "never playable";
        EXPECT_EQ(std::count(states.begin(), states.end(), MoviePlaybackStatePlaying), 0);
        EXPECT_EQ(std::count(states.begin(), states.end(), MoviePlaybackStatePaused), 0);
        ASSERT_TRUE(player->error());
        EXPECT_EQ(player->error()->description, "no media data");
        EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.0);
    }
}

TEST_F(MediaBoundsTest, MediaCutShortStopsWhereItsDataEndsNotAtItsDuration) {
    auto path = writeFile("half.mp4", sample("goal-clip.mp4").substr(0, 55000));
    openAndWait("file://" + path.string());
    ASSERT_FALSE(failed());
    EXPECT_DOUBLE_EQ(player->duration(), 5.0) << "the index still names the whole";
    ASSERT_TRUE(waitFor([&] {
        play(0.5);
        return failed() || ended();
    }, 60));
    ASSERT_TRUE(ended());
    double end = player->currentPlaybackTime();
    EXPECT_GT(end, 1.0);
    EXPECT_LT(end, 4.0);
    EXPECT_DOUBLE_EQ(end, player->playableDuration());
}

// A server that sends the first third of an mp4 and then holds every
// connection open. Whatever cuts the stream while it is read, the player
// reports the load failure with its reason: nothing came for the stall
// limit (however often the reader asked again), or the phone's network was
// switched off (the server is not the app's own, so it is the outside).
TEST_F(MediaBoundsTest, AStreamCutOffWhileItIsReadFailsToLoadWithWhatCutIt) {
    testsupport::ScriptedOrigin origin;
    const std::string clip = sample("goal-clip.mp4");
    const std::size_t cut = clip.size() / 3;
    origin.on("GET", "/stalls.mp4", [&](const testsupport::RecordedRequest& request) {
        auto reply = testsupport::ScriptedResponse::bytes(request, clip, "video/mp4");
        const std::string range = request.header("Range");
        const std::size_t from = range.starts_with("bytes=") ? std::stoull(range.substr(6)) : 0;
        reply.holdAfterBytes = cut > from ? cut - from : 0;
        return reply;
    });
    struct Case {
        const char* name;
        double stallLimit;
        bool networkOff;
        std::string error;
    } cases[] = {
        {"stalled", 1, false, "no media data for 1 s"},
        // The stall limit would end it only much later, with another reason.
        {"network switched off", MediaReader::kStallSeconds, true, "似乎已断开与互联网的连接。"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadStates.clear();
        MoviePlayerTesting::setStallLimit(*player, c.stallLimit);
        openAndWait(origin.url("/stalls.mp4"));
        ASSERT_EQ(player->playbackState(), MoviePlaybackStatePlaying);
        if (c.networkOff) platform::Reachability::shared().setStatus(platform::Reachability::NotReachable);
        ASSERT_TRUE(waitFor([&] {
            play(0.25);
            return failed();
        }, 60));
        ASSERT_TRUE(player->error());
        EXPECT_EQ(player->error()->description, c.error);
        EXPECT_EQ(player->playbackState(), MoviePlaybackStateStopped);
        EXPECT_LT(player->currentPlaybackTime(), 4.0) << "it never played past its data";
        platform::Reachability::shared().setStatus(platform::Reachability::ReachableViaWiFi);
    }
}

// A slow but steady server: every byte comes well within the stall limit,
// the whole takes a few times it. Only a stream that sends nothing stalls.
TEST_F(MediaBoundsTest, AStreamTricklingInSteadilyPlaysToItsEndPastTheStallLimit) {
    testsupport::ScriptedOrigin origin;
    const std::string clip = sample("dunk-mix.mp4");
    origin.on("GET", "/trickles.mp4", [&](const testsupport::RecordedRequest& request) {
        auto reply = testsupport::ScriptedResponse::bytes(request, clip, "video/mp4");
        reply.bytesPerSecond = 2000;  // some 3 s for the whole
        return reply;
    });
    MoviePlayerTesting::setStallLimit(*player, 1);
    const auto started = std::chrono::steady_clock::now();
    openAndWait(origin.url("/trickles.mp4"));
    ASSERT_TRUE(waitFor([&] {
        play(0.25);
        return failed() || ended();
    }, 60));
    EXPECT_FALSE(player->error()) << player->error()->description;
    EXPECT_TRUE(ended());
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), player->duration());
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "the trickle outlasted the limit";
}

// A player held to one origin plays a playlist whose segments lie under
// it, and refuses one naming anything else before a byte comes from there.
TEST_F(MediaBoundsTest, APlayerHeldToAnOriginReadsNothingFromAnywhereElse) {
    testsupport::ScriptedOrigin own;
    testsupport::ScriptedOrigin other;
    for (int i = 0; i < 4; ++i) {
        std::string name = std::to_string(i) + ".ts";
        own.serveBytes("/v/" + name, sample("derby-highlights/" + name), "video/mp2t");
        other.serveBytes("/v/" + name, sample("derby-highlights/" + name), "video/mp2t");
    }
    auto playlist = [](const std::vector<std::string>& names) {
        std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (auto& n : names) text += "#EXTINF:2.000000,\n" + n + "\n";
        return text + "#EXT-X-ENDLIST\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> segments;
        bool plays;
    } cases[] = {
        {"own segments", {"0.ts", "1.ts", "2.ts", "3.ts"}, true},
        {"another server", {other.url("/v/0.ts"), other.url("/v/1.ts"), "2.ts", "3.ts"}, false},
        {"another server later on", {"0.ts", "1.ts", other.url("/v/2.ts"), "3.ts"}, false},
        {"own server by another name", {"http://127.0.0.1:" + std::to_string(own.port()) + "/v/0.ts"}, false},
        {"a way out of the origin", {"http://localhost:" + std::to_string(own.port()) + "@127.0.0.1:" +
                                     std::to_string(other.port()) + "/v/0.ts"},
         false},
    };
    const std::string origin = "http://localhost:" + std::to_string(own.port()) + "/";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        loadStates.clear();
        own.serveBytes("/v/index.m3u8", playlist(c.segments), "application/vnd.apple.mpegurl");
        player->setAllowedOrigin(origin);
        player->setContentURL(origin + "v/index.m3u8");
        player->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return failed() || player->playbackState() == MoviePlaybackStatePlaying; }));
        ASSERT_TRUE(waitFor([&] {
            play(0.5);
            return failed() || ended();
        }, 60));
        EXPECT_EQ(ended(), c.plays);
        EXPECT_EQ(failed(), !c.plays);
        if (c.plays) {
            EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 8.0);
        } else {
            EXPECT_NE(player->error()->description.find("outside"), std::string::npos);
        }
        EXPECT_EQ(other.requestCount(), 0u);
        player->stop();
    }
}

TEST_F(MediaBoundsTest, APlaylistLongerThanTheLimitFailsToLoadBeforeItIsBuilt) {
    testsupport::ScriptedOrigin origin;
    origin.serveBytes("/0.ts", sample("derby-highlights/0.ts"), "video/mp2t");
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    // Ten times the limit: refused once the limit is passed, not after the whole is read.
    while (text.size() <= 10 * std::size_t(MediaReader::kMaxPlaylistBytes)) text += "#EXTINF:2.000000,\n0.ts\n";
    origin.serveBytes("/long.m3u8", text, "application/vnd.apple.mpegurl");
    openAndWait(origin.url("/long.m3u8"));
    ASSERT_TRUE(failed());
    EXPECT_NE(player->error()->description.find("playlist longer than"), std::string::npos);
    EXPECT_TRUE(origin.requestsTo("/0.ts").empty());
    EXPECT_EQ(std::count(states.begin(), states.end(), MoviePlaybackStatePlaying), 0);
}

}  // namespace
