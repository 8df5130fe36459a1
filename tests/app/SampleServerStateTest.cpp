// The sample server's state file: what clients changed survives a restart.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/AppHome.hpp"
#include "tools/sample-server/SampleServer.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The data-set account's stored hash. login takes pwd as a hash, as the md5Hex calls for other
// accounts show.
const std::string kDemoPassword = "e14fcd72fc01736928c70c08a0328de5";  // MD5 of 123456

// Today at 10:00 local time: a restart 40 minutes later is the same day.
std::time_t todayAtTen() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = 10;
    tm.tm_min = tm.tm_sec = 0;
    // With -1, mktime decides daylight saving for 10:00 itself instead of keeping today's current
    // flag.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// One run of the server on the state file, at a fixed clock.
class ServerRun {
public:
    // Starts a server on the state file with its clock frozen at the given time. It binds port 0
    // to get a free port and serves on its own thread. If create fails, server stays null, error
    // says why, and no thread or client is made.
    ServerRun(const fs::path& state, std::time_t clock) {
        sampleserver::SampleServer::Options options;
        options.stateFile = state.string();
        options.clock = [clock] { return clock; };
        server = sampleserver::SampleServer::create(MATCHDAY_SAMPLE_DATA_DIR, options, error);
        if (!server) return;
        const int port = server->bind(0);
        // run blocks until stop is called, so it runs on its own thread.
        serving = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(20, 0);
    }
    // stop must come first so run returns and join can finish. A thread that never started is not
    // joinable.
    ~ServerRun() {
        if (server) server->stop();
        if (serving.joinable()) serving.join();
    }

    // Every request goes to the c=zvnoFour controller. A missing reply or an unparsable body gives
    // a json value that matches no expected status, so checks fail instead of throwing.
    json get(const std::string& query, const std::string& cookie = "") {
        auto res = client->Get(("/index.php?c=zvnoFour&" + query).c_str(), {{"Cookie", cookie}});
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    json post(const std::string& action, const httplib::Params& form, const std::string& cookie = "",
              std::string* setCookie = nullptr) {
        auto res = client->Post(("/index.php?c=zvnoFour&a=" + action).c_str(), {{"Cookie", cookie}}, form);
        if (!res) return json();
        // Keeps only the name=value part of Set-Cookie, up to the first ';', so it can be sent
        // back as a Cookie header. Without a ';' the whole header is kept.
        if (setCookie) *setCookie = res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'));
        return json::parse(res->body, nullptr, false);
    }
    std::string kickoff(const std::string& matchId) {
        // The match's kick-off strtotime as a string, or "" when the field is missing.
        return get("a=matchOne&match_id=" + matchId)["data"].value("strtotime", "");
    }

    std::string error;
    std::unique_ptr<sampleserver::SampleServer> server;
    std::thread serving;
    std::unique_ptr<httplib::Client> client;
};

class SampleServerStateTest : public ::testing::Test {
protected:
    // The state file lives alone in a new temporary folder, and TearDown removes the folder with
    // anything the server left beside the file.
    void SetUp() override { state = testsupport::makeTempDir("sample-state") / "state.json"; }
    void TearDown() override { fs::remove_all(state.parent_path()); }
    fs::path state;
};

TEST_F(SampleServerStateTest, ARestartKeepsSessionsAccountsCommentsWatchLaterAndTodaysKickOffs) {
    const std::time_t start = todayAtTen();
    std::string demo, fresh, soon;
    {
        ServerRun first(state, start);
        ASSERT_TRUE(first.server) << first.error;
        // The kick-off is recorded before the restart so it can be compared after it.
        soon = first.kickoff("5020");
        ASSERT_EQ(first.post("login", {{"email", "demo@example.com"}, {"pwd", kDemoPassword}}, "", &demo)["status"], "200");
        ASSERT_EQ(first.post("register", {{"email", "new@example.com"}, {"pwd", "secret1"}, {"nickname", "新球迷"}}, "",
                             &fresh)["status"],
                  "200");
        ASSERT_EQ(first.post("addVideoComment", {{"video_id", "102"}, {"comment", "重启前的评论"}}, demo)["status"], "200");
        ASSERT_EQ(first.get("a=addWatchLaterVideo&video_id=125", demo)["status"], "200");
        ASSERT_EQ(first.get("a=delWatchLaterVideo&video_id=103", demo)["status"], "200");
        ASSERT_EQ(first.get("a=loginOut", fresh)["status"], "200");
    }
    struct stat st {};
    ASSERT_EQ(::stat(state.c_str(), &st), 0);
    // Checked after the first run ended: only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds session tokens and password hashes";

    // Forty minutes after 10:00 is still the same day, so relative kick-offs should not move.
    ServerRun second(state, start + 40 * 60);
    ASSERT_TRUE(second.server) << second.error;
    EXPECT_EQ(second.kickoff("5020"), soon) << "a reminder set before the restart still meets its match";
    EXPECT_EQ(second.get("a=userInfo", demo)["data"].value("uid", ""), "800001");
    EXPECT_EQ(second.get("a=userInfo", fresh)["status"], "209") << "signed out before the restart";
    // Signing out ended the session but kept the account.
    EXPECT_EQ(second.post("login", {{"email", "new@example.com"}, {"pwd", sampleserver::AccountBook::md5Hex("secret1")}})["status"], "200");

    json comments = second.get("a=videoComment&video_id=102")["data"];
    ASSERT_FALSE(comments.empty());
    EXPECT_EQ(comments[0]["comment"], "重启前的评论");
    EXPECT_EQ(comments[0]["user"]["uid"], "800001");
    std::vector<std::string> later;
    const json rows = second.get("a=watchLaterVideo&page=1", demo)["data"];
    // dump() of a numeric id gives 125 without quotes. A string id would dump with quotes and
    // match nothing.
    for (const auto& v : rows) later.push_back(v["id"].dump());  // ids as numbers
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front(), "125");
    // Video 103 was removed from watch-later before the restart and must stay removed.
    EXPECT_EQ(std::find(later.begin(), later.end(), "103"), later.end());
}

// Each change is on disk by its reply: one made last before a restart, with
// nothing after it to save the state again, is still there.
TEST_F(SampleServerStateTest, EachChangeSurvivesARestartEvenWhenItIsTheLastOne) {
    using Step = std::function<void(ServerRun&, std::string&)>;
    // Signs the data-set account in and stores its cookie for the steps that follow.
    const Step signIn = [](ServerRun& run, std::string& cookie) {
        ASSERT_EQ(run.post("login", {{"email", "demo@example.com"}, {"pwd", kDemoPassword}}, "", &cookie)["status"], "200");
    };
    // before sets up what last needs, last is the change under test, and kept checks it against
    // the restarted server using the same cookie.
    struct Row {
        const char* name;
        Step before;  // changes that other rows cover
        Step last;
        std::function<void(ServerRun&, const std::string&)> kept;
    };
    // A field of the signed-in user, or "" when the session is gone.
    const auto user = [](ServerRun& run, const std::string& cookie, const char* key) {
        const json info = run.get("a=userInfo", cookie);
        // Guards against a missing or non-object reply, so a dropped session yields "" instead of
        // throwing.
        const json data = info.is_object() ? info.value("data", json()) : json();
        return data.is_object() ? data.value(key, "") : "";
    };
    const auto watchLater = [](ServerRun& run, const std::string& cookie) {
        std::vector<std::string> ids;
        const json rows = run.get("a=watchLaterVideo&page=1", cookie).value("data", json());
        // A data field that is not an array leaves ids empty, which the kept checks then fail on.
        if (rows.is_array())
            for (const auto& v : rows) ids.push_back(v.value("id", json()).dump());  // ids as numbers
        return ids;
    };
    const Row rows[] = {
        {"sign-in", nullptr, signIn,
         [&](ServerRun& run, const std::string& cookie) { EXPECT_EQ(user(run, cookie, "uid"), "800001"); }},
        {"sign-up", nullptr,
         [](ServerRun& run, std::string& cookie) {
             ASSERT_EQ(run.post("register", {{"email", "new@example.com"}, {"pwd", "secret1"}, {"nickname", "新球迷"}}, "",
                                &cookie)["status"],
                       "200");
         },
         [&](ServerRun& run, const std::string& cookie) {
             EXPECT_EQ(user(run, cookie, "nickname"), "新球迷");
             EXPECT_EQ(run.post("login", {{"email", "new@example.com"}, {"pwd", sampleserver::AccountBook::md5Hex("secret1")}})["status"],
                       "200");
         }},
        {"outside sign-in", nullptr,
         [](ServerRun& run, std::string& cookie) {
             ASSERT_EQ(run.post("loginForOther", {{"from", "2"}, {"id", "wx42"}, {"nickname", "微信球迷"}, {"avatar", ""}}, "",
                                &cookie)["status"],
                       "200");
         },
         [&](ServerRun& run, const std::string& cookie) { EXPECT_EQ(user(run, cookie, "nickname"), "微信球迷"); }},
        {"sign-out", signIn,
         [](ServerRun& run, std::string& cookie) { ASSERT_EQ(run.get("a=loginOut", cookie)["status"], "200"); },
         [](ServerRun& run, const std::string& cookie) { EXPECT_EQ(run.get("a=userInfo", cookie)["status"], "209"); }},
        {"comment", signIn,
         [](ServerRun& run, std::string& cookie) {
             ASSERT_EQ(run.post("addVideoComment", {{"video_id", "102"}, {"comment", "最后一条评论"}}, cookie)["status"], "200");
         },
         [](ServerRun& run, const std::string&) {
             const json comments = run.get("a=videoComment&video_id=102")["data"];
             ASSERT_FALSE(comments.empty());
             EXPECT_EQ(comments[0]["comment"], "最后一条评论");
         }},
        {"watch later added", signIn,
         [](ServerRun& run, std::string& cookie) {
             ASSERT_EQ(run.get("a=addWatchLaterVideo&video_id=125", cookie)["status"], "200");
         },
         [&](ServerRun& run, const std::string& cookie) {
             const auto ids = watchLater(run, cookie);
             ASSERT_FALSE(ids.empty());
             EXPECT_EQ(ids.front(), "125");
         }},
        {"watch later removed", signIn,
         [](ServerRun& run, std::string& cookie) {
             ASSERT_EQ(run.get("a=delWatchLaterVideo&video_id=103", cookie)["status"], "200");
         },
         [&](ServerRun& run, const std::string& cookie) {
             const auto ids = watchLater(run, cookie);
             ASSERT_FALSE(ids.empty());
             EXPECT_TRUE(std::find(ids.begin(), ids.end(), "103") == ids.end()) << "103 is back";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the data set alone, with no state from earlier rows.
        fs::remove(state);
        std::string cookie;
        {
            ServerRun first(state, todayAtTen());
            ASSERT_TRUE(first.server) << first.error;
            if (row.before) row.before(first, cookie);
            row.last(first, cookie);
        }
        // Same frozen clock, so only the state file differs from the first run.
        ServerRun second(state, todayAtTen());
        ASSERT_TRUE(second.server) << second.error;
        row.kept(second, cookie);
    }
}

TEST_F(SampleServerStateTest, TheNextDayStartsTheRelativeKickOffsAfresh) {
    const std::time_t start = todayAtTen();
    std::string before;
    {
        ServerRun first(state, start);
        ASSERT_TRUE(first.server) << first.error;
        before = first.kickoff("5020");
    }
    // The next day, one hour later: 25 hours after the first clock.
    ServerRun nextDay(state, start + 24 * 3600 + 3600);
    ASSERT_TRUE(nextDay.server) << nextDay.error;
    // Relative kick-offs are set afresh from the new day, so this one moves by exactly the 25
    // hours between the two clocks instead of keeping its saved value.
    EXPECT_EQ(std::stoll(nextDay.kickoff("5020")), std::stoll(before) + 25 * 3600);
}

// A state file the server cannot use stops it with the file named, and is
// left as it was: nothing a person kept is overwritten.
TEST_F(SampleServerStateTest, AnUnusableStateFileIsRefusedAndLeftAsItWas) {
    // JSON cut off inside an array, which cannot be parsed.
    const std::string broken = "{\"accounts\": [";
    std::ofstream(state) << broken;
    ServerRun damaged(state, todayAtTen());
    EXPECT_FALSE(damaged.server);
    EXPECT_NE(damaged.error.find(state.string()), std::string::npos) << damaged.error;
    std::stringstream kept;
    kept << std::ifstream(state).rdbuf();
    // The refused file still holds exactly what was written.
    EXPECT_EQ(kept.str(), broken);

    // Entries of the wrong shape are skipped, the rest is taken.
    std::ofstream(state) << R"({"accounts": {"accounts": [7, {"email": "x@y.z"}], "sessions": [["t", "999"], 3]},
                                "comments": [{"id": "x"}, 5], "watch_later": {"800001": ["nope", 7]}, "day": []})";
    // This file has wrong-shaped entries: non-object accounts, a short session pair, a comment
    // with a bad id, non-string watch-later ids and a day that is an array. The server still
    // starts on it.
    ServerRun odd(state, todayAtTen());
    ASSERT_TRUE(odd.server) << odd.error;
    // Session t points at uid 999, which has no account, so it is not signed in.
    EXPECT_EQ(odd.get("a=userInfo", "md_session=t")["status"], "209");

    fs::remove(state);
    // A folder at the state path cannot be read or written as a file, so start-up fails and names
    // the path.
    fs::create_directory(state);  // a folder where the file should be
    ServerRun unwritable(state, todayAtTen());
    EXPECT_FALSE(unwritable.server);
    EXPECT_NE(unwritable.error.find(state.string()), std::string::npos) << unwritable.error;
}

// A state file nested past the bound is refused at start with the file
// named, whichever part holds the nesting; copying such values recursed
// once a level and crashed the server.
TEST_F(SampleServerStateTest, ADeeplyNestedStateFileIsRefusedNotACrash) {
    struct Case {
        const char* key;
        std::size_t depth;
        bool refused;
    } cases[] = {
        {"watch_later", 300000, true}, {"accounts", 300000, true}, {"comments", 300000, true},
        {"day", 300000, true},         {"day", 40, true},          {"comments", 20, false},
    };
    for (const auto& c : cases) {
        // Builds {"key":[[...]]} with depth opening brackets followed by as many closing ones.
        const std::string text = std::string("{\"") + c.key + "\":" + std::string(c.depth, '[') +
                                 std::string(c.depth, ']') + "}";
        // trunc replaces the previous case's text.
        std::ofstream(state, std::ios::trunc) << text;
        ServerRun run(state, todayAtTen());
        EXPECT_EQ(!run.server, c.refused) << c.key << " " << c.depth << ": " << run.error;
        if (!run.server) {
            EXPECT_NE(run.error.find(state.string()), std::string::npos) << run.error;
            std::stringstream kept;
            kept << std::ifstream(state).rdbuf();
            EXPECT_EQ(kept.str(), text) << "left as it was";
        } else {
            // A plain request proving that the accepted server serves.
            EXPECT_EQ(run.get("a=isSaleing")["status"], "200");
        }
    }
}

// Two servers saving into one file would each overwrite the other's
// accounts: the second is refused while the first runs.
TEST_F(SampleServerStateTest, ASecondServerOnTheSameStateFileIsRefused) {
    // Held in a unique_ptr so reset can stop it in the middle of the test.
    auto first = std::make_unique<ServerRun>(state, todayAtTen());
    ASSERT_TRUE(first->server) << first->error;
    ServerRun second(state, todayAtTen());
    EXPECT_FALSE(second.server);
    EXPECT_NE(second.error.find(state.string()), std::string::npos) << second.error;
    EXPECT_NE(second.error.find("another sample server"), std::string::npos) << second.error;
    // The refusal of the second server did not disturb the first, which still registers accounts.
    EXPECT_EQ(first->post("register", {{"email", "a@example.com"}, {"pwd", "secret1"}, {"nickname", "甲"}})["status"],
              "200")
        << "the first one keeps serving";

    first.reset();
    // Once the first has stopped, a new server starts on the same file and finds the first's
    // account, so the refused one overwrote nothing.
    ServerRun after(state, todayAtTen());
    ASSERT_TRUE(after.server) << after.error;
    EXPECT_EQ(after.post("login", {{"email", "a@example.com"}, {"pwd", sampleserver::AccountBook::md5Hex("secret1")}})["status"],
              "200");
}

// A server killed while saving leaves its temporary file, with tokens and
// password hashes in it: the next start removes it, and nothing else.
TEST_F(SampleServerStateTest, TemporariesAKilledSaveLeftAreRemovedAtStart) {
    // The state file's name plus a dot suffix is taken as a leftover temporary. The .bak file and
    // the other file's temporary only look alike and must stay.
    const fs::path stale = state.string() + ".Ab12Cd";
    const fs::path other = state.string() + ".bak";
    const fs::path neighbour = state.parent_path() / "other.json.Ab12Cd";
    // All three files hold a session t, so taking any of them would sign t in.
    for (const auto& f : {stale, other, neighbour}) std::ofstream(f) << R"({"accounts": {"sessions": [["t", "800001"]]}})";
    ServerRun run(state, todayAtTen());
    ASSERT_TRUE(run.server) << run.error;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(neighbour));
    // Session t is unknown, so the stale temporary was removed without being read as state.
    EXPECT_EQ(run.get("a=userInfo", "md_session=t")["status"], "209") << "a half-written state is not taken";
}

}  // namespace
