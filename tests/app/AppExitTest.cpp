// The built app, as a person ends it: after a time limit however short,
// on SIGINT or SIGTERM, or by a script's `quit`, with pictures on their way
// from the disk cache and a download in flight. Each way exits with status
// 0 (no thread left inside a library the process's clean-up tears down),
// and the settings and the database are whole for the next launch.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/ImageCache.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/RunningSampleServer.hpp"
#include "tests/support/ScriptedOrigin.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadId = "exit-1";

class AppExitTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        platform::RunLoop::main().useRealClock();
        ASSERT_EQ(server.start(), "");
        // The download's reply is held back: it is in flight whenever the app ends.
        origin.on("GET", "/held.mp4", [](const testsupport::RecordedRequest&) {
            testsupport::ScriptedResponse held = testsupport::ScriptedResponse::text("", "video/mp4");
            held.delaySeconds = 60;
            return held;
        });
    }
    void TearDown() override {
        if (app_ > 0) {
            kill(app_, SIGKILL);
            waitpid(app_, nullptr, 0);
        }
        AppHomeTest::TearDown();
        server.stop();
    }

    // Starts the app on the test's home; standard input is not a terminal.
    void start(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {MATCHDAY_APP, "--home", home.string(), "--api", server->baseUrl(),
                                         "--store", server->baseUrl()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = (home / "app.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int spawned = posix_spawn(&app_, MATCHDAY_APP, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }
    // The app's exit status; -1 when it did not end by itself in time
    // (it is killed), 128 + N when signal N ended it.
    int finish() {
        int status = 0;
        bool ended = waitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; });
        if (!ended) {
            kill(app_, SIGKILL);
            waitpid(app_, &status, 0);
            app_ = -1;
            return -1;
        }
        app_ = -1;
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string appLog() {
        std::ifstream in(home / "app.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t cachedPictures() {
        std::size_t count = 0;
        std::error_code ec;
        fs::path folder = env().caches() / platform::ImageCache::kDefaultFolder;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec)) ++count;
        return count;
    }

    // A first launch until the home tab's pictures are in the disk cache,
    // ended by SIGTERM; then a download to resume at every launch.
    void warmUp() {
        start({});
        ASSERT_TRUE(waitFor([&] { return cachedPictures() >= 3; })) << appLog();
        kill(app_, SIGTERM);
        ASSERT_EQ(finish(), 0) << appLog();
        DownloadModel record;
        record.setVideo_id(kDownloadId);
        record.setTitle("held");
        record.setDownload_url(origin.url("/held.mp4"));
        record.setType(DownloadTypeFile);
        record.setStatus(DownloadStatusDownloading);
        ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
        platform::shared::resetAll();  // closes the database before the app opens it
    }

    // What the next launch finds: the settings and the download record.
    void expectStateWhole(const std::string& ending) {
        platform::shared::resetAll();
        EXPECT_EQ(AppConfig::sharedInstance().boolForKey("hasOpen"), true) << ending;
        auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(kDownloadId);
        EXPECT_EQ(record->video_id(), kDownloadId) << ending;
        EXPECT_EQ(record->status(), DownloadStatusDownloading) << ending;
        platform::shared::resetAll();
    }

    testsupport::RunningSampleServer server;
    testsupport::ScriptedOrigin origin;
    pid_t app_ = -1;
};

// How each run ends: a time limit, a signal once the download's request
// has reached its server, or a script.
struct Ending {
    const char* name;
    std::vector<std::string> arguments;
    int signal = 0;
    // The run plays video 104 when it ends: its position must be kept.
    bool playing = false;
};

TEST_F(AppExitTest, EveryWayOfEndingExitsWithStatusZeroAndKeepsTheSettingsAndTheDatabase) {
    ASSERT_NO_FATAL_FAILURE(warmUp());
    fs::path script = home / "quit.txt";
    std::ofstream(script) << "quit\n";
    fs::path playing = home / "quit-playing.txt";
    std::ofstream(playing) << "network wifi\nopen video 104\nexpect \"player: playing 00:03\" 20\nquit\n";
    const Ending endings[] = {
        {"--for 0.001", {"--for", "0.001"}},
        {"--for 0.01", {"--for", "0.01"}},
        {"--for 0.05", {"--for", "0.05"}},
        {"--for 0.2", {"--for", "0.2"}},
        {"--for 1", {"--for", "1"}},
        {"SIGINT", {}, SIGINT},
        {"SIGTERM", {}, SIGTERM},
        {"a script's quit", {"--script", script.string()}},
        {"a script's quit while a video plays", {"--script", playing.string()}, 0, true},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        origin.clearRequests();
        start(ending.arguments);
        if (ending.signal) {
            ASSERT_TRUE(waitFor([&] { return origin.requestCount() > 0; })) << appLog();
            kill(app_, ending.signal);
        }
        EXPECT_EQ(finish(), 0) << appLog();
        if (ending.playing) {
            // The app went to the background first: the player paused and
            // the page kept where it was.
            platform::shared::resetAll();
            EXPECT_GE(DatabaseManager::sharedDatabaseManager().getVideoPlayProgressWithVideoId("104"), 3.0f) << appLog();
        }
        expectStateWhole(ending.name);
    }
}

}  // namespace

// `--help` prints the usage, every line ended, and exits 0.
TEST(AppHelp, TheUsageEndsWithANewline) {
    std::string printed;
    FILE* app = popen((std::string(MATCHDAY_APP) + " --help").c_str(), "r");
    ASSERT_NE(app, nullptr);
    char chunk[512];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, app)) > 0;) printed.append(chunk, n);
    EXPECT_EQ(pclose(app), 0);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.rfind("usage: matchday", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n') << printed;
}
