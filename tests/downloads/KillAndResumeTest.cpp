#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "tests/downloads/DownloadManagerFixture.hpp"

extern char** environ;

namespace downloadtest {
namespace {

// The download runs in a helper process that is killed with SIGKILL
// part-way; this process then starts the manager on the same app home.
class KillAndResumeTest : public DownloadManagerTest {
protected:
    void TearDown() override {
        killHelper();
        DownloadManagerTest::TearDown();
    }
    // Starts the download of one record; "--all" starts as the app does.
    // With `output`, the helper's standard output goes to it (non-blocking).
    // With `killAt`, the helper kills itself there (MATCHDAY_KILL_AT).
    void startHelper(const std::string& videoId, int* output = nullptr, const std::string& killAt = "") {
        std::vector<std::string> args = {DOWNLOAD_RESUME_HELPER, home.string(), api.baseUrl(), videoId};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string aim = "MATCHDAY_KILL_AT=" + killAt;
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "MATCHDAY_KILL_AT=", 17) != 0) envp.push_back(*e);
        }
        if (!killAt.empty()) envp.push_back(aim.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (output) {
            ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        }
        int spawned = posix_spawn(&helper_, DOWNLOAD_RESUME_HELPER, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (output) {
            close(fds[1]);
            *output = fds[0];
        }
        ASSERT_EQ(spawned, 0);
    }
    void killHelper() {
        if (helper_ <= 0) return;
        kill(helper_, SIGKILL);
        int status = 0;
        waitpid(helper_, &status, 0);
        helper_ = -1;
    }
    bool helperRunning() {
        if (helper_ <= 0) return false;
        int status = 0;
        if (waitpid(helper_, &status, WNOHANG) == 0) return true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        killedItself_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        helper_ = -1;
        return false;
    }
    // Waits (real time) for the helper to have written `bytes` of partial data.
    bool waitForPartial(const fs::path& target, std::size_t bytes) {
        return waitFor([&] { return sizeOf(partial(target)) >= bytes || !helperRunning(); }, 30) &&
               sizeOf(partial(target)) >= bytes;
    }

    pid_t helper_ = -1;
    int exitCode_ = -1;  // of the helper that ended by itself
    bool killedItself_ = false;  // at the point it was aimed at
};

TEST_F(KillAndResumeTest, ASingleFileContinuesWithARangeAfterTheProcessWasKilled) {
    std::string body = bytesOf(512 * 1024, 11);
    Route stalling;
    stalling.body = body;
    stalling.mode = Mode::Stall;
    stalling.stallAfter = 100 * 1024;
    stalling.headers = {{"X-Filesize", std::to_string(body.size())}};
    media.route("/movie.mp4", stalling);
    insertRecord("k1", media.url("/movie.mp4"), DownloadTypeFile);
    fs::path target = layout("k1", DownloadTypeFile);

    startHelper("k1");
    ASSERT_TRUE(waitForPartial(target, 100 * 1024));
    EXPECT_FALSE(fs::exists(target));
    killHelper();
    media.release();
    EXPECT_EQ(record("k1")->status(), DownloadStatusDownloading);
    EXPECT_FALSE(fs::exists(target));

    Route ranged = stalling;
    ranged.mode = Mode::Ranged;
    media.route("/movie.mp4", ranged);
    manager().getTasks();  // start-up
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(media.ranges("/movie.mp4").back(), "bytes=102400-");
    EXPECT_EQ(sha256OfFile(target), sha256(body));
    EXPECT_EQ(record("k1")->status(), DownloadStatusFinished);
    EXPECT_FALSE(fs::exists(partial(target)));
}

TEST_F(KillAndResumeTest, AnHlsDownloadContinuesTheInterruptedSegmentAndSkipsTheFinishedOnes) {
    auto bodies = serveHls("k2", 4, 128 * 1024);
    serveSegment("k2", 2, bodies[2], Mode::Stall, 40 * 1024);
    insertRecord("k2", "http://example.invalid/k2.m3u8", DownloadTypeHLS);

    startHelper("k2");
    ASSERT_TRUE(waitForPartial(segment("k2", 2), 40 * 1024));
    killHelper();
    media.release();
    EXPECT_FALSE(fs::exists(segment("k2", 2)));
    EXPECT_FALSE(fs::exists(segment("k2", 3)));
    auto stored = record("k2");
    EXPECT_EQ(stored->status(), DownloadStatusDownloading);
    EXPECT_EQ(stored->numberOfFinished(), 2);

    serveSegment("k2", 2, bodies[2]);
    manager().getTasks();  // start-up
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(endStatus(0), "success");
    EXPECT_EQ(media.ranges(segmentPath("k2", 2)).back(), "bytes=40960-");
    EXPECT_EQ(media.ranges(segmentPath("k2", 0)).size(), 1u);
    EXPECT_EQ(media.ranges(segmentPath("k2", 1)).size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sha256OfFile(segment("k2", i)), sha256(bodies[std::size_t(i)])) << i;
    EXPECT_EQ(progress("k2"), (std::vector<float>{0.75f, 1.0f}));
    EXPECT_EQ(record("k2")->numberOfFinished(), 4);
    EXPECT_EQ(platform::files::readAll(layout("k2", DownloadTypeHLS) / "index.m3u8").value_or(""), playlistText);
}

// Kills at random moments: single-file and HLS downloads run in the helper
// against an origin that sends slowly, and the helper is killed with
// SIGKILL, then started again as the app starts, round after round. Most
// rounds aim the kill at a write that must survive it (right before or
// after a download is moved into place, a playlist is written, a record is
// updated: the helper kills itself there, a kill "before" landing a
// random few microseconds later, inside the write); the others kill after a
// random time. Whenever the helper is dead the layout may hold only whole
// files; a pair of downloads that completes is followed by a new pair. In
// the end every download is byte-identical to the origin, its record is
// finished, and nothing else is left: no stray file in the layout and no
// partial data.
//
// The seed is printed; MATCHDAY_KILL_SEED=<seed> repeats a run and
// MATCHDAY_KILL_ROUNDS=<n> runs n kills instead of the quick default.
class RandomKillTest : public KillAndResumeTest {
protected:
    static constexpr int kSegments = 6;

    struct Download {
        std::string id;
        bool hls = false;
        std::vector<std::string> bodies;  // the file, or the segments in list order
        std::string playlist;
    };

    // Where a round's kill is aimed: a point, which arrival at it, and for
    // the "before" points a delay that puts the kill inside the write.
    struct Point {
        const char* name;
        unsigned weight;
        unsigned arrivals;  // how many a run of one pair may reach
    };
    static std::string pickAim(std::mt19937& gen) {
        static constexpr Point kPoints[] = {{"rename.before", 8, kSegments + 1}, {"rename.after", 2, kSegments + 1},
                                            {"playlist.before", 1, 1},           {"playlist.after", 1, 1},
                                            {"record.before", 1, 12},            {"record.after", 1, 12}};
        unsigned total = 0;
        for (auto& p : kPoints) total += p.weight;
        unsigned pick = unsigned(gen() % total);
        const Point* point = kPoints;
        while (pick >= point->weight) pick -= (point++)->weight;
        std::string aim = std::string(point->name) + ":" + std::to_string(1 + gen() % point->arrivals);
        if (std::strstr(point->name, ".before")) aim += ":" + std::to_string(gen() % 80);
        return aim;
    }

    static long envNumber(const char* name, long fallback) {
        const char* text = std::getenv(name);
        return text && *text ? std::strtol(text, nullptr, 10) : fallback;
    }

    Route throttled(const std::string& body) {
        Route r;
        r.body = body;
        r.mode = Mode::Throttle;
        r.piece = 8 * 1024;
        r.pieceDelayMs = 8;
        r.headers = {{"X-Filesize", std::to_string(body.size())}};
        return r;
    }

    // A new single file and a new HLS video, queued as the video page adds them.
    void addPair(int n, std::mt19937& gen) {
        Download file;
        file.id = "file" + std::to_string(n);
        file.bodies = {bytesOf(320 * 1024 + gen() % 65536, gen())};
        media.route("/" + file.id + ".mp4", throttled(file.bodies[0]));
        insertRecord(file.id, media.url("/" + file.id + ".mp4"), DownloadTypeFile);

        Download hls;
        hls.id = "hls" + std::to_string(n);
        hls.hls = true;
        nlohmann::json urls = nlohmann::json::array();
        hls.playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
        for (int i = 0; i < kSegments; ++i) {
            hls.bodies.push_back(bytesOf(40 * 1024 + gen() % 16384, gen()));
            media.route(segmentPath(hls.id, i), throttled(hls.bodies.back()));
            urls.push_back(media.url(segmentPath(hls.id, i)));
            hls.playlist += "#EXTINF:10,\n" + std::to_string(i) + ".ts\n";
        }
        hls.playlist += "#EXT-X-ENDLIST\n";
        std::string address = "http://example.invalid/" + hls.id + ".m3u8";
        {
            std::lock_guard lock(playlistsMutex_);
            playlists_[address] = nlohmann::json{{"status", "200"}, {"data", urls}, {"m3u8", hls.playlist}}.dump();
        }
        insertRecord(hls.id, address, DownloadTypeHLS);
        downloads_.push_back(file);
        downloads_.push_back(hls);
    }

    // The playlist action answers each video's address with its own list,
    // after a little while, so some kills land before the reply.
    void answerPlaylists() {
        api.on("GET", "/index.php", [this](const testsupport::RecordedRequest& request) {
            std::lock_guard lock(playlistsMutex_);
            auto it = playlists_.find(request.param("url"));
            auto response = testsupport::ScriptedResponse::json(it == playlists_.end() ? "{\"status\":\"404\"}"
                                                                                      : it->second);
            response.delaySeconds = 0.03;
            return response;
        });
    }

    // What is wrong with the layout: anything not a whole file of a known
    // download; with `complete`, also anything missing, and partial data left.
    std::vector<std::string> layoutProblems(bool complete) {
        std::vector<std::string> problems;
        std::map<std::string, const Download*> byName;
        for (auto& d : downloads_) {
            auto path = layout(d.id, d.hls ? DownloadTypeHLS : DownloadTypeFile);
            byName[path.filename().string()] = &d;
            if (complete && !fs::exists(path)) problems.push_back("missing " + d.id);
        }
        std::error_code ec;  // no root yet when the first run was killed early
        for (auto& entry : fs::directory_iterator(VideoCacheLayout::root(), ec)) {
            auto name = entry.path().filename().string();
            auto it = byName.find(name);
            if (it == byName.end()) {
                problems.push_back("stray " + name);
                continue;
            }
            const Download& d = *it->second;
            if (!d.hls) {
                if (sha256OfFile(entry.path()) != sha256(d.bodies[0])) problems.push_back("damaged " + d.id);
                continue;
            }
            std::set<std::string> seen;
            for (auto& file : fs::directory_iterator(entry.path())) {
                auto leaf = file.path().filename().string();
                seen.insert(leaf);
                std::string expected;
                if (leaf == VideoCacheLayout::kPlaylistFileName) {
                    expected = d.playlist;
                } else {
                    int i = 0;
                    for (; i < kSegments && leaf != VideoCacheLayout::segmentFileName(i); ++i) {}
                    if (i == kSegments) {
                        problems.push_back("stray " + d.id + "/" + leaf);
                        continue;
                    }
                    expected = d.bodies[std::size_t(i)];
                }
                if (sha256OfFile(file.path()) != sha256(expected)) problems.push_back("damaged " + d.id + "/" + leaf);
                // A segment is moved into the folder in one step: never both
                // there and still partial data (a finished segment is never
                // fetched again).
                if (leaf != VideoCacheLayout::kPlaylistFileName && fs::exists(partial(file.path()))) {
                    problems.push_back("both in the folder and partial: " + d.id + "/" + leaf);
                }
            }
            if (complete && seen.size() != kSegments + 1) problems.push_back("incomplete folder " + d.id);
        }
        if (complete) {
            for (auto& file : partialFiles()) problems.push_back("partial data left: " + file);
            for (auto& d : downloads_) {
                auto folder = platform::download::partialDataFolder(layout(d.id, DownloadTypeHLS));
                if (d.hls && fs::exists(folder)) problems.push_back("partial folder left: " + d.id);
            }
        }
        return problems;
    }
    // The files of unfinished downloads (the folder of single files is shared and stays).
    std::vector<std::string> partialFiles() {
        std::vector<std::string> files;
        auto incomplete = env().caches() / "Incomplete";
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(incomplete, ec); !ec && it != fs::end(it); it.increment(ec)) {
            if (!it->is_directory()) files.push_back(it->path().lexically_relative(incomplete).string());
        }
        return files;
    }

    std::vector<Download> downloads_;
    std::mutex playlistsMutex_;
    std::map<std::string, std::string> playlists_;
};

TEST_F(RandomKillTest, DownloadsKilledAtRandomMomentsEndWholeWithNothingElseLeft) {
    const unsigned seed = unsigned(envNumber("MATCHDAY_KILL_SEED", long(std::random_device{}())));
    const long rounds = envNumber("MATCHDAY_KILL_ROUNDS", 12);
    std::printf("random kills: seed %u, %ld rounds (MATCHDAY_KILL_SEED=%u repeats it)\n", seed, rounds, seed);
    SCOPED_TRACE("MATCHDAY_KILL_SEED=" + std::to_string(seed));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> killAfter(0.0, 0.25);  // seconds

    answerPlaylists();
    int pairs = 0;
    addPair(pairs++, gen);
    int queuedAtKill = 0, partialAtKill = 0;
    int aimedKills = 0;
    for (long round = 0; round < rounds; ++round) {
        if (gen() % 4 != 0) {
            const std::string aim = pickAim(gen);
            startHelper("--all", nullptr, aim);
            bool ended = platform::RunLoop::main().runUntil([&] { return !helperRunning(); }, 60);
            if (!ended) killHelper();  // never reached the point, nor finished
            if (ended && !killedItself_) {
                // Everything finished before the point was reached.
                ASSERT_EQ(exitCode_, 0) << "round " << round << " aimed at " << aim;
                auto problems = layoutProblems(true);
                EXPECT_TRUE(problems.empty()) << "round " << round << ": " << testing::PrintToString(problems);
                addPair(pairs++, gen);
                continue;
            }
            aimedKills += killedItself_;
            auto problems = layoutProblems(false);
            ASSERT_TRUE(problems.empty()) << "after the kill of round " << round << " aimed at " << aim << ": "
                                          << testing::PrintToString(problems);
            continue;
        }
        int output = -1;
        startHelper("--all", &output);
        // The random moment counts from the helper's start-up, whose length
        // varies with the machine's load; now and then it falls inside it.
        std::string said;
        bool early = gen() % 5 == 0;
        platform::RunLoop::main().runUntil(
            [&] {
                char buffer[64];
                for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
                return early || said.find("ready") != std::string::npos || !helperRunning();
            },
            30);
        close(output);
        double wait = early ? killAfter(gen) / 5 : killAfter(gen);
        if (!helperRunning() || platform::RunLoop::main().runUntil([&] { return !helperRunning(); }, wait)) {
            // Everything finished before the kill: verify, then queue a new pair.
            ASSERT_EQ(exitCode_, 0) << "round " << round;
            auto problems = layoutProblems(true);
            EXPECT_TRUE(problems.empty()) << "round " << round << ": " << testing::PrintToString(problems);
            addPair(pairs++, gen);
            continue;
        }
        killHelper();
        for (auto& d : downloads_) queuedAtKill += record(d.id)->status() == DownloadStatusQueued;
        partialAtKill += !partialFiles().empty();
        auto problems = layoutProblems(false);
        ASSERT_TRUE(problems.empty()) << "after the kill of round " << round << " at " << wait
                                      << " s: " << testing::PrintToString(problems);
    }

    startHelper("--all");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !helperRunning(); }, 60));
    ASSERT_EQ(exitCode_, 0) << "a download failed";
    for (auto& d : downloads_) {
        auto stored = record(d.id);
        EXPECT_EQ(stored->status(), DownloadStatusFinished) << d.id;
        EXPECT_EQ(stored->savepath(), layout(d.id, d.hls ? DownloadTypeHLS : DownloadTypeFile).string()) << d.id;
        if (d.hls) {
            EXPECT_FLOAT_EQ(stored->downloadPersent(), 1.0f) << d.id;
        }
    }
    auto problems = layoutProblems(true);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    std::printf("random kills: %d pairs of downloads, %d aimed kills, %d records still queued at a kill, %d kills "
                "with partial data\n",
                pairs, aimedKills, queuedAtKill, partialAtKill);
}

}  // namespace
}  // namespace downloadtest
