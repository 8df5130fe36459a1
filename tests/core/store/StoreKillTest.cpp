#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "tests/helpers/StoreWriterPayload.hpp"
#include "tests/support/AppHome.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Kills at random moments: a helper process rewrites the settings file and
// the database in a loop (see StoreWriterHelper.cpp) and is killed with
// SIGKILL after a random time, round after round, from the very first run
// on a fresh home. After each kill both files must read back whole, each
// holding either the generation it held before the write that was cut off
// or the one that write stored: never a mix, never unreadable.
//
// The seed is printed; MATCHDAY_KILL_SEED=<seed> repeats a run and
// MATCHDAY_KILL_ROUNDS=<n> runs n kills instead of the quick default.
class StoreKillTest : public testsupport::AppHomeTest {
protected:
    void TearDown() override {
        if (helper_ > 0) {
            kill(helper_, SIGKILL);
            waitpid(helper_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        AppHomeTest::TearDown();
    }

    void startHelper(long first) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> args = {STORE_WRITER_HELPER, home.string(), std::to_string(first)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int spawned = posix_spawn(&helper_, STORE_WRITER_HELPER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        said_.clear();
        ASSERT_EQ(spawned, 0);
    }
    bool helperRunning() { return helper_ > 0 && waitpid(helper_, nullptr, WNOHANG) == 0; }
    void readOutput() {
        char buffer[4096];
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;) said_.append(buffer, std::size_t(n));
    }
    // Waits for the helper to have opened both stores.
    bool waitUntilReady() {
        return platform::RunLoop::main().runUntil(
            [&] {
                readOutput();
                return said_.find("ready\n") != std::string::npos || !helperRunning();
            },
            30);
    }
    // Kills the helper and returns the last generation it reported stored.
    std::optional<long> killHelper() {
        kill(helper_, SIGKILL);
        waitpid(helper_, nullptr, 0);
        helper_ = -1;
        readOutput();
        const std::string& text = said_;
        close(out_);
        out_ = -1;
        auto end = text.rfind('\n');
        if (end == std::string::npos) return std::nullopt;
        auto start = text.rfind('\n', end - 1);
        start = start == std::string::npos || end == 0 ? 0 : start + 1;
        if (text.compare(start, 5, "ready") == 0) return std::nullopt;
        return std::strtol(text.c_str() + start, nullptr, 10);
    }

    // The generation in the settings file (0 before the first), or a
    // description of what is wrong with it.
    std::variant<long, std::string> settingsGeneration() {
        auto path = AppConfig::settingsPath();
        if (!fs::exists(path)) return 0L;
        auto value = platform::plist::readFile(path);
        if (!value || !value->asDictionary()) return "the settings file is unreadable";
        auto& dict = *value->asDictionary();
        auto g = platform::find(dict, "killGeneration");
        if (!g) {
            if (dict.count("killPayload")) return "a payload without its generation";
            return 0L;
        }
        auto payload = platform::find(dict, "killPayload");
        if (!payload || payload->stringValue() != storeWriterPayload(g->integerValue())) return "a mixed settings file";
        return long(g->integerValue());
    }

    // The generations of the play position and of the record "main" (0
    // before the first), or a description of what is wrong with the database.
    std::variant<std::pair<long, long>, std::string> databaseGenerations() {
        auto path = DatabaseManager::getFullDatabasePathFromFileName(DatabaseManager::kFileName);
        if (!fs::exists(path)) return std::pair<long, long>{0, 0};
        {
            sqlite3* raw = nullptr;
            std::string check;
            if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                sqlite3_exec(
                    raw, "PRAGMA integrity_check",
                    [](void* out, int, char** values, char**) {
                        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                        return 0;
                    },
                    &check, nullptr);
            }
            sqlite3_close(raw);
            if (check != "ok") return "integrity check: " + check;
        }
        DatabaseManager db(path);
        if (!db.isUsable()) return "the database is unusable";
        long position = long(db.getVideoPlayProgressWithVideoId("main"));
        long record = 0;
        if (db.isExistDataForVideoId("main")) {
            auto main = db.getRecordWithVideoId("main");
            record = long(main->video_size());
            if (main->numberOfFinished() != record || main->savepath() != storeWriterPayload(record)) {
                return "a mixed record";
            }
        }
        return std::pair<long, long>{position, record};
    }

    pid_t helper_ = -1;
    int out_ = -1;
    std::string said_;
};

TEST_F(StoreKillTest, SettingsAndDatabaseKilledWhileWritingHoldTheOldOrTheNewContent) {
    const unsigned seed = unsigned(envNumber("MATCHDAY_KILL_SEED", long(std::random_device{}())));
    const long rounds = envNumber("MATCHDAY_KILL_ROUNDS", 25);
    std::printf("store kills: seed %u, %ld rounds (MATCHDAY_KILL_SEED=%u repeats it)\n", seed, rounds, seed);
    SCOPED_TRACE("MATCHDAY_KILL_SEED=" + std::to_string(seed));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> killAfter(0.0, 0.05);  // seconds

    long settings = 0, position = 0, record = 0;  // as verified after the previous round
    long first = 1;
    long written = 0;
    for (long round = 0; round < rounds; ++round) {
        startHelper(first);
        // Mostly counted from the moment both stores are open; now and
        // then from the start, so some kills land while the files are made.
        bool early = round == 0 || gen() % 5 == 0;
        if (!early) waitUntilReady();
        double wait = killAfter(gen);
        ASSERT_FALSE(platform::RunLoop::main().runUntil([&] { return !helperRunning(); }, wait))
            << "the writer ended by itself";
        auto reported = killHelper();
        // Before the cut-off write each store held the reported generation
        // (or, with none reported, what it held before); the write stored the next.
        auto allowed = [&](long before) {
            return reported ? std::set<long>{*reported, *reported + 1} : std::set<long>{before, first};
        };
        std::string where = "round " + std::to_string(round) + ", killed after " + std::to_string(wait) + " s";

        auto s = settingsGeneration();
        ASSERT_TRUE(std::holds_alternative<long>(s)) << where << ": " << std::get<std::string>(s);
        EXPECT_TRUE(allowed(settings).count(std::get<long>(s))) << where << ": settings hold " << std::get<long>(s);
        auto d = databaseGenerations();
        ASSERT_TRUE((std::holds_alternative<std::pair<long, long>>(d))) << where << ": " << std::get<std::string>(d);
        auto [p, r] = std::get<std::pair<long, long>>(d);
        EXPECT_TRUE(allowed(position).count(p)) << where << ": play position " << p;
        EXPECT_TRUE(allowed(record).count(r)) << where << ": record " << r;
        // Nothing was moved aside as unreadable.
        for (auto& entry : fs::directory_iterator(env().documents())) {
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << where;
        }

        settings = std::get<long>(s);
        position = p;
        record = r;
        written += reported ? *reported - first + 1 : 0;
        first = std::max({settings, position, record, reported.value_or(0)}) + 1;
    }
    std::printf("store kills: %ld generations written in all\n", written);
}

}  // namespace
