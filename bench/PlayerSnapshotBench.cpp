// What a snapshot of the screen costs with a player on it: the window
// drawn into a PNG while a paused player holds the sample server's media,
// each time at another position, so that each snapshot opens the media and
// decodes its one picture (an mp4 over HTTP, an HLS stream, the mp4 from
// the disk); and, as the baseline, the same window with the player
// holding no media (its black box, nothing decoded).
//   bench_PlayerSnapshotBench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/SampleServerRun.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

namespace {

namespace fs = std::filesystem;
using platform::RunLoop;
using platform::media::MoviePlayer;

struct Fixture {
    fs::path dir;
    benchsupport::SampleServerRun server;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> screen;

    Fixture() {
        dir = fs::temp_directory_path() / ("matchday-snapshotbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform::Environment env;
        env.home = dir / "home";
        env.bundle = platform::Environment::defaultBundle();
        platform::Environment::install(env);
        window = platform::ui::Window::make();
        screen = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->backgroundColor = platform::ui::Color::white();
    }
    ~Fixture() { fs::remove_all(dir); }

    // A paused player on the screen, at the video page's place and size.
    std::shared_ptr<MoviePlayer> showPlayer(const std::string& address) {
        auto player = MoviePlayer::create();
        player->view()->setFrame({0, 0, 320, 180});
        screen->view()->addSubview(player->view());
        if (address.empty()) return player;
        player->setContentURL(address);
        player->prepareToPlay();
        RunLoop::main().runUntil([&] { return player->playbackState() == platform::media::MoviePlaybackStatePlaying; }, 30);
        player->pause();
        return player;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void snapshots(benchmark::State& state, const std::string& address, double duration) {
    auto& f = fixture();
    auto player = f.showPlayer(address);
    if (!address.empty() && !(player->loadState() & platform::media::MovieLoadStatePlayable))
        state.SkipWithError("the media did not load");
    const fs::path png = f.dir / "snapshot.png";
    double position = 0;
    for (auto _ : state) {
        // Another place each time: nothing is kept from the snapshot before.
        position += 0.37;
        if (position >= duration) position -= duration;
        player->setCurrentPlaybackTime(position);
        if (platform::ui::ScreenSnapshot::write(png)) state.SkipWithError("the snapshot failed");
    }
    if (!address.empty() && !player->currentPicture()) state.SkipWithError("no picture was drawn");
    player->view()->removeFromSuperview();
}

void BM_SnapshotWithAnEmptyPlayer(benchmark::State& state) { snapshots(state, "", 1); }
void BM_SnapshotWithAnMp4Picture(benchmark::State& state) {
    snapshots(state, fixture().server.base() + "/media/goal-clip.mp4", 5);
}
void BM_SnapshotWithAnHlsPicture(benchmark::State& state) {
    snapshots(state, fixture().server.base() + "/media/hls/final-quarter/index.m3u8", 6);
}
void BM_SnapshotWithAFilePicture(benchmark::State& state) {
    snapshots(state, "file://" + (fs::path(MATCHDAY_SAMPLE_DATA_DIR) / "media" / "goal-clip.mp4").string(), 5);
}

BENCHMARK(BM_SnapshotWithAnEmptyPlayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotWithAnMp4Picture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotWithAnHlsPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotWithAFilePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
