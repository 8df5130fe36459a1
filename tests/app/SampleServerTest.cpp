// The bundled sample API server, driven over real HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "tests/support/HostileClients.hpp"
#include "tools/sample-server/SampleServer.hpp"

namespace {

using nlohmann::json;

// Today at 15:00 local time, so the day's grouping never meets midnight.
std::time_t todayAtThree() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = 15;
    tm.tm_min = tm.tm_sec = 0;
    // Setting tm_isdst to -1 makes mktime work out for itself whether daylight saving applies at
    // 15:00, rather than reusing the flag of the current moment, so a day with a clock change
    // still gives 15:00.
    tm.tm_isdst = -1;
    // mktime turns the edited local fields back into epoch seconds, normalising them on the way.
    return std::mktime(&tm);
}

// Formats a moment as local year-month-day, the same form as the server's "date" fields; zero
// padding makes plain string comparison follow date order, which the over-list and paging checks
// rely on (month 3, day 7 gives "-03-07").
std::string localDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // Forty bytes leave room for any year an int can hold, so snprintf never cuts the text short.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

// Each test gets its own server on a port the system picks, serving from a background thread with
// a clock frozen at today's 15:00, and a client already pointed at it.
class SampleServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server's clock lambda reads this field on every call, so it must be set before
        // create; the tests then compare against exactly the time the server sees.
        now = todayAtThree();
        sampleserver::SampleServer::Options options;
        // The lambda captures this, which stays valid because TearDown joins the serving thread
        // before the fixture is destroyed.
        options.clock = [this] { return now; };
        std::string error;
        // create returns null and fills error when the data folder cannot be loaded;
        // MATCHDAY_SAMPLE_DATA_DIR names the sample data folder.
        server = sampleserver::SampleServer::create(MATCHDAY_SAMPLE_DATA_DIR, options, error);
        ASSERT_TRUE(server) << error;
        // Port 0 lets the system choose a free port; bind returns the chosen port, or -1 when
        // binding fails, as the port-in-use test shows.
        port = server->bind(0);
        ASSERT_GT(port, 0);
        // run blocks while serving until stop is called, so it runs on its own thread; bind comes
        // first so the client can connect at once.
        serving = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // Ten seconds bounds the wait on every request, so a hung server fails a test instead of
        // stalling the run.
        client->set_read_timeout(10, 0);
    }

    // stop has to come before join because run only returns once stopped; if SetUp gave up before
    // starting the thread, joinable is false and nothing is joined.
    void TearDown() override {
        if (server) server->stop();
        if (serving.joinable()) serving.join();
    }

    // GET that also expects HTTP 200 and the JSON content type; parsing with exceptions off yields
    // a discarded value on bad JSON, so a broken body shows up as failed field checks instead of
    // an exception, and no response at all yields null.
    json api(const std::string& pathAndQuery, const httplib::Headers& headers = {}) {
        auto res = client->Get(pathAndQuery.c_str(), headers);
        EXPECT_TRUE(res);
        if (!res) return json();
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        return json::parse(res->body, nullptr, false);
    }

    // Sends the params as an URL-encoded form body and hands back the raw result, so callers can
    // check headers such as Set-Cookie.
    httplib::Result post(const std::string& path, const httplib::Params& params, const httplib::Headers& headers = {}) {
        return client->Post(path.c_str(), headers, params);
    }

    // Keeps the name=value part before the first ';', which is all a Cookie request header
    // carries; the result must be non-null, and without a Set-Cookie header the string is empty.
    static std::string sessionCookie(const httplib::Result& res) {
        std::string header = res->get_header_value("Set-Cookie");
        return header.substr(0, header.find(';'));
    }

    // The address the server writes into its replies; tests check that links start with it and
    // drop all of it but the trailing slash to get a request path.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    std::time_t now = 0;
    std::unique_ptr<sampleserver::SampleServer> server;
    int port = -1;
    std::thread serving;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(SampleServerTest, HotListStartsTodayAndPointsAtTheFirstMatchToCome) {
    json reply = api("/index.php?c=zvnoFour&a=match&type=hot&version=1.0");
    // The envelope's status is the text "200", not the HTTP status.
    ASSERT_EQ(reply["status"], "200");  // text, not a number
    const json& days = reply["data"];
    // At least two days are needed so that the first day and the last-day cursor are different
    // days.
    ASSERT_GE(days.size(), 2u);
    EXPECT_EQ(days[0][0]["date"], localDate(now));

    bool sawLive = false;
    for (const auto& day : days) {
        for (const auto& m : day) {
            EXPECT_EQ(m["date"], day[0]["date"]) << "a day holds one date";
            // strtotime carries the kick-off as decimal epoch seconds in a string.
            const std::time_t kickoff = std::stoll(m["strtotime"].get<std::string>());
            EXPECT_EQ(localDate(kickoff), m["date"]);
            const int status = m["match_status"];
            // Status -1 is a match still to come: kick-off after now and both scores "-1"; any
            // other status has kicked off and has a real home score.
            if (status == -1) {
                EXPECT_GT(kickoff, now);
                EXPECT_EQ(m["home_scores"], "-1");
                EXPECT_EQ(m["away_scores"], "-1");
            } else {
                EXPECT_LE(kickoff, now);
                EXPECT_NE(m["home_scores"], "-1");
            }
            // Status 1 is a live match, which must carry at least one live entry whose content is
            // text; the sample data must hold one at 15:00.
            if (status == 1) {
                sawLive = true;
                EXPECT_FALSE(m["liveArr"].empty());
                EXPECT_TRUE(m["liveArr"][0]["content"].is_string());
            }
        }
    }
    EXPECT_TRUE(sawLive);

    // row/section: today's first match not yet started, everything before it has.
    const int section = reply["section"], row = reply["row"];
    // Both indices are checked against the sizes before use, because indexing a const json array
    // past its end is not checked.
    ASSERT_LT(section, static_cast<int>(days.size()));
    ASSERT_LT(row, static_cast<int>(days[section].size()));
    // The cursor lies in today's group, at the first match not yet started, and every row before
    // it has started or ended.
    EXPECT_EQ(section, 0);
    EXPECT_EQ(days[section][row]["match_status"], -1);
    for (int r = 0; r < row; ++r) EXPECT_NE(days[section][r]["match_status"], -1);

    // Load more continues after the cursor with later days.
    const std::string cursor = days.back()[0]["date"];
    json more = api("/index.php?c=zvnoFour&a=match&type=hot&date=" + cursor);
    ASSERT_FALSE(more["data"].empty());
    for (const auto& day : more["data"]) EXPECT_GT(day[0]["date"].get<std::string>(), cursor);

    // Ids are stable: a match fetched alone is the same match.
    const std::string id = days[0][0]["id"];
    // Fetching by id alone must return the same kick-off, which shows that ids keep pointing at
    // the same match.
    json one = api("/index.php?c=zvnoFour&a=matchOne&match_id=" + id);
    EXPECT_EQ(one["data"]["strtotime"], days[0][0]["strtotime"]);
}

// 切尔西 - 曼城 (5020) kicks off 25 minutes after the server's start, on a
// whole minute, at any hour, and stays there while the clock moves on: late
// in the evening it is listed under tomorrow (at midnight exactly, too), and
// every day holds one date.
TEST(SampleServerCalendar, ARelativeKickOffFallsOnAWholeMinuteAfterTheStartAndUnderItsOwnDay) {
    // Builds the calendar straight from matches.json, without HTTP, so the anchor and the clock
    // can be set for each case.
    std::ifstream in(std::filesystem::path(MATCHDAY_SAMPLE_DATA_DIR) / "matches.json");
    std::string error;
    auto calendar = sampleserver::MatchCalendar::fromJson(json::parse(in), error);
    ASSERT_TRUE(calendar) << error;
    // Nine hours after today's 15:00, which is the end of today on a day without a clock change.
    const std::time_t midnight = todayAtThree() + 9 * 3600;
    // Worked cases: a start at 15:00:37 plus 25 minutes is 15:25:37, cut to the whole minute
    // 15:25:00; 23:30 gives 23:55 today; 23:50 gives 00:15 tomorrow; 23:35:37 gives 00:00:37, cut
    // to exactly midnight, which is listed under tomorrow.
    const struct {
        const char* name;
        std::time_t start;
        std::time_t kickoff;
    } cases[] = {
        {"mid-afternoon, 37 s into a minute", midnight - 9 * 3600 + 37, midnight - 9 * 3600 + 25 * 60},
        {"half an hour before midnight", midnight - 30 * 60, midnight - 5 * 60},
        {"ten minutes before midnight", midnight - 10 * 60, midnight + 15 * 60},
        {"at midnight exactly, started 37 s into a minute", midnight - 25 * 60 + 37, midnight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The relative kick-off counts from this anchor, not from the clock passed to page or
        // match.
        calendar->setAnchor(c.start);
        // Two minutes after the start the match is still to come, so its status must be -1.
        const std::time_t now = c.start + 120;
        int found = 0;
        // The match appears once in the hot list and once in the full list, hence the count of
        // two.
        for (const char* type : {"hot", "all"}) {
            // An empty cursor asks for the first page.
            for (const auto& day : calendar->page(type, "", now).days) {
                for (const auto& m : day) {
                    EXPECT_EQ(m["date"], day[0]["date"]) << "a day holds one date";
                    if (m["id"] != "5020") continue;
                    ++found;
                    EXPECT_EQ(m["strtotime"], std::to_string(c.kickoff));
                    EXPECT_EQ(m["date"], localDate(c.kickoff));
                    EXPECT_EQ(m["match_status"], -1);
                }
            }
        }
        EXPECT_EQ(found, 2);
        // Looking the match up by id must give the same kick-off as the lists.
        EXPECT_EQ((*calendar->match("5020", now))["strtotime"], std::to_string(c.kickoff));
    }
}

TEST_F(SampleServerTest, OverListHoldsPastDaysLatestFirstAndPagesBackwards) {
    json reply = api("/index.php?c=zvnoFour&a=match&type=over");
    const json& days = reply["data"];
    ASSERT_FALSE(days.empty());
    // Starting from today's date, each day must be strictly earlier than the one before it: no day
    // from today on, and latest first.
    std::string previous = localDate(now);
    for (const auto& day : days) {
        const std::string date = day[0]["date"];
        EXPECT_LT(date, previous);
        previous = date;
        // Every match in the over list has status 0.
        for (const auto& m : day) EXPECT_EQ(m["match_status"], 0);
    }
    // Paging with the oldest date shown may only return days before it.
    json earlier = api("/index.php?c=zvnoFour&a=match&type=over&date=" + previous);
    for (const auto& day : earlier["data"]) EXPECT_LT(day[0]["date"].get<std::string>(), previous);
}

TEST_F(SampleServerTest, SignInSetsAnHttpOnlyCookieThatUserInfoHonours) {
    // "209" is the status for a request without a signed-in user.
    EXPECT_EQ(api("/index.php?c=zvnoFour&a=userInfo")["status"], "209");

    // A wrong hash is refused with "201", and no session cookie is set.
    auto wrong = post("/index.php?c=zvnoFour&a=login", {{"email", "demo@example.com"}, {"pwd", "0123456789abcdef0123456789abcdef"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(json::parse(wrong->body)["status"], "201");
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));

    // The pwd field carries the 32-digit hex MD5 of the password, not the password itself.
    auto ok = post("/index.php?c=zvnoFour&a=login", {{"email", "demo@example.com"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(json::parse(ok->body)["status"], "200");
    const std::string setCookie = ok->get_header_value("Set-Cookie");
    // The cookie must be HttpOnly and valid for every path.
    EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(setCookie.find("Path=/"), std::string::npos);
    const httplib::Headers withCookie{{"Cookie", sessionCookie(ok)}};

    json user = api("/index.php?c=zvnoFour&a=userInfo", withCookie);
    EXPECT_EQ(user["status"], "200");
    EXPECT_EQ(user["data"]["uid"], "800001");
    for (const char* key : {"uid", "nickname", "level", "avatar", "credits"}) EXPECT_TRUE(user["data"][key].is_string()) << key;
    // rfind from position 0 returning 0 is a starts-with test.
    EXPECT_EQ(user["data"]["avatar"].get<std::string>().rfind(base(), 0), 0u) << "addresses point at this server";

    // The user number signs in like the e-mail address.
    auto byNumber = post("/index.php?c=zvnoFour&a=login", {{"email", "800001"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"}});
    EXPECT_EQ(json::parse(byNumber->body)["status"], "200");

    // Signing out ends the session on the server, so the same cookie afterwards gets "209".
    api("/index.php?c=zvnoFour&a=loginOut", withCookie);
    EXPECT_EQ(api("/index.php?c=zvnoFour&a=userInfo", withCookie)["status"], "209");
}

TEST_F(SampleServerTest, RegistrationRefusesATakenAddressAndSignsInANewOne) {
    // An address already in the account book is refused with "201" and a text message in data.
    auto taken = post("/index.php?c=zvnoFour&a=register", {{"email", "demo@example.com"}, {"pwd", "123456"}, {"nickname", "重名"}});
    json refused = json::parse(taken->body);
    EXPECT_EQ(refused["status"], "201");
    EXPECT_EQ(refused["data"], "该邮箱已被注册");

    // Registering also signs in: the cookie from this reply is enough for userInfo.
    auto fresh = post("/index.php?c=zvnoFour&a=register", {{"email", "new@example.com"}, {"pwd", "654321"}, {"nickname", "新球迷"}});
    EXPECT_EQ(json::parse(fresh->body)["status"], "200");
    json user = api("/index.php?c=zvnoFour&a=userInfo", {{"Cookie", sessionCookie(fresh)}});
    EXPECT_EQ(user["data"]["nickname"], "新球迷");

    // Registration takes the password as typed; sign-in its MD5.
    auto again = post("/index.php?c=zvnoFour&a=login",
                      {{"email", "new@example.com"}, {"pwd", sampleserver::AccountBook::md5Hex("654321")}});
    EXPECT_EQ(json::parse(again->body)["status"], "200");
}

// The outside id is taken on trust: a second sign-in with a known id opens a
// session but never rewrites the profile the first one made, and only a web
// address becomes an avatar.
TEST_F(SampleServerTest, ARepeatOutsideSignInNeverRewritesTheProfile) {
    const std::string action = "/index.php?c=zvnoFour&a=loginForOther";
    auto first = post(action, {{"from", "4"}, {"id", "5550001"}, {"nickname", "微博球迷"}, {"avatar", "https://img.example/a.png"}});
    ASSERT_TRUE(first);
    json made = json::parse(first->body);
    ASSERT_EQ(made["status"], "200");
    EXPECT_EQ(made["data"]["nickname"], "微博球迷");
    EXPECT_EQ(made["data"]["avatar"], "https://img.example/a.png");

    // Same from and id: the reply and the stored profile stay those of the first sign-in, whatever
    // nickname and avatar come along.
    auto again = post(action, {{"from", "4"}, {"id", "5550001"}, {"nickname", "冒名"}, {"avatar", "javascript:alert(1)"}});
    ASSERT_TRUE(again);
    json repeat = json::parse(again->body);
    EXPECT_EQ(repeat["status"], "200");
    EXPECT_EQ(repeat["data"], made["data"]);
    // The session opened by the first sign-in still shows the first profile.
    json user = api("/index.php?c=zvnoFour&a=userInfo", {{"Cookie", sessionCookie(first)}});
    EXPECT_EQ(user["data"], made["data"]);

    // Any avatar that is refused is replaced by this image, served by this server.
    const std::string defaultAvatar = base() + "img/avatar-default.png";
    struct Case {
        const char* avatar;
        std::string kept;
    } cases[] = {
        {"javascript:alert(1)", defaultAvatar},
        {"JAVASCRIPT://x/%0aalert(1)", defaultAvatar},
        {"file:///etc/passwd", defaultAvatar},
        {"data:image/png;base64,AAAA", defaultAvatar},
        {"http://", defaultAvatar},
        {"https:///a.png", defaultAvatar},
        {"http://a.example/x\"onerror=\"y", defaultAvatar},
        {"", defaultAvatar},
        {"HTTP://img.example/b.png", "HTTP://img.example/b.png"},
        {"http://img.example/c.png", "http://img.example/c.png"},
    };
    // Each case uses a fresh id, starting at 5560001, because a repeated id would keep its first
    // profile and hide the avatar rule.
    int id = 5560000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.avatar);
        auto res = post(action, {{"from", "2"}, {"id", std::to_string(++id)}, {"nickname", "n"}, {"avatar", c.avatar}});
        ASSERT_TRUE(res);
        EXPECT_EQ(json::parse(res->body)["data"]["avatar"], c.kept);
    }
}

TEST_F(SampleServerTest, PlaylistActionResolvesSegmentsNamedByTheirPosition) {
    const std::string stream = base() + "media/hls/derby-highlights/index.m3u8";
    // The stream address is percent-encoded so that its own ':' and '/' reach the server as a
    // single query value.
    json reply = api("/index.php?c=main&a=parseM3u8&url=" + httplib::detail::encode_query_param(stream));
    ASSERT_EQ(reply["status"], "200");
    const json& segments = reply["data"];
    ASSERT_GE(segments.size(), 2u);
    // m3u8 holds the playlist text, which must start with the #EXTM3U header.
    const std::string playlist = reply["m3u8"];
    EXPECT_EQ(playlist.rfind("#EXTM3U", 0), 0u);
    // last walks forward through the playlist, so segment i must appear as "i.ts" on a line of its
    // own after an #EXTINF line, and after segment i-1.
    std::size_t last = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string name = std::to_string(i) + ".ts";
        EXPECT_EQ(segments[i], base() + "media/hls/derby-highlights/" + name);
        std::size_t at = playlist.find("#EXTINF:", last);
        ASSERT_NE(at, std::string::npos);
        at = playlist.find("\n" + name + "\n", at);
        ASSERT_NE(at, std::string::npos) << "playlist names " << name << " in order";
        last = at;
    }

    // The last listed segment must actually be served, with the MPEG-TS type and an X-Filesize
    // equal to its length.
    auto segment = client->Get(("/media/hls/derby-highlights/" + std::to_string(segments.size() - 1) + ".ts").c_str());
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->status, 200);
    EXPECT_EQ(segment->get_header_value("Content-Type"), "video/mp2t");
    EXPECT_EQ(segment->get_header_value("X-Filesize"), std::to_string(segment->body.size()));

    // Any host names the stream, also a very long one (nothing is fetched).
    const std::string longHost = "http://" + std::string(7000, 'h') + "/media/hls/derby-highlights/index.m3u8";
    EXPECT_EQ(api("/index.php?c=main&a=parseM3u8&url=" + httplib::detail::encode_query_param(longHost))["data"], segments);

    // An unknown folder, a non-web scheme, an empty value, an extra query and a missing host each
    // get a "404" envelope with a text message.
    for (const std::string& unknown : {base() + "media/hls/nothing/index.m3u8", std::string("file:///etc/passwd"), std::string(),
                                       base() + "media/hls/derby-highlights/index.m3u8?x",
                                       std::string("http:///media/hls/derby-highlights/index.m3u8")}) {
        json miss = api("/index.php?c=main&a=parseM3u8&url=" + httplib::detail::encode_query_param(unknown));
        EXPECT_EQ(miss["status"], "404") << unknown;
        EXPECT_TRUE(miss["data"].is_string());
    }
}

TEST_F(SampleServerTest, Mp4CarriesItsSizeAndHonoursRanges) {
    auto whole = client->Get("/media/goal-clip.mp4");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    // X-Filesize holds the full length of the medium.
    const std::string size = whole->get_header_value("X-Filesize");
    EXPECT_EQ(size, std::to_string(whole->body.size()));
    EXPECT_GT(whole->body.size(), 100000u);

    // Ranges include their end: 1000-1999 is 1000 bytes from offset 1000, answered with 206.
    auto part = client->Get("/media/goal-clip.mp4", {{"Range", "bytes=1000-1999"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, whole->body.substr(1000, 1000));
    EXPECT_EQ(part->get_header_value("X-Filesize"), size) << "the total, not the part";

    // An open-ended range from ten bytes before the end returns the last ten bytes.
    auto tail = client->Get("/media/goal-clip.mp4", {{"Range", "bytes=" + std::to_string(whole->body.size() - 10) + "-"}});
    EXPECT_EQ(tail->body, whole->body.substr(whole->body.size() - 10));

    auto missing = client->Get("/media/nothing.mp4");
    EXPECT_EQ(missing->status, 404);
}

TEST_F(SampleServerTest, VideoPagesHoldTheirStreamInAVideoOrSourceElement) {
    json latest = api("/index.php?c=zvnoFour&a=indexVideo&type=latest&page=1");
    ASSERT_FALSE(latest["data"].empty());
    // A stream may sit in the video element's src or in a source element directly inside it; both
    // forms must occur among the pages.
    const std::regex videoSrc(R"re(<video[^>]*\ssrc="([^"]+)")re");
    const std::regex sourceSrc(R"re(<video[^>]*>\s*<source[^>]*\ssrc="([^"]+)")re");
    int withVideoSrc = 0, withSourceOnly = 0;
    for (const auto& v : latest["data"]) {
        const std::string url = v["video_url"];
        ASSERT_EQ(url.rfind(base(), 0), 0u) << url;
        // Dropping the base except its trailing slash turns the absolute link into a request path.
        auto page = client->Get(url.substr(base().size() - 1).c_str());
        ASSERT_TRUE(page);
        // Each page's title is the video's title.
        EXPECT_NE(page->body.find("<title>" + v["video_title"].get<std::string>() + "</title>"), std::string::npos);
        std::smatch m;
        std::string stream;
        if (std::regex_search(page->body, m, videoSrc)) {
            ++withVideoSrc;
            stream = m[1];
        } else if (std::regex_search(page->body, m, sourceSrc)) {
            ++withSourceOnly;
            stream = m[1];
        }
        // If neither pattern matched, stream is empty and this assertion fails for the page.
        ASSERT_EQ(stream.rfind(base() + "media/", 0), 0u) << url;
        // The stream is served by this server.
        auto head = client->Head(stream.substr(base().size() - 1).c_str());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200) << stream;
    }
    EXPECT_GT(withVideoSrc, 0);
    EXPECT_GT(withSourceOnly, 0);
    // A video page that does not exist gets HTTP 404.
    EXPECT_EQ(client->Get("/pages/video/999999.html")->status, 404);
}

TEST_F(SampleServerTest, ListsPageByNumberOrByTheLastId) {
    json first = api("/index.php?c=zvnoFour&a=fuliVideo&page=1");
    ASSERT_FALSE(first["data"].empty());
    const std::string lastId = first["data"].back()["id"];
    // video_id pages after the given id, so none of the next page's ids may repeat those of the
    // first.
    json next = api("/index.php?c=zvnoFour&a=fuliVideo&video_id=" + lastId);
    ASSERT_FALSE(next["data"].empty());
    for (const auto& v : next["data"]) {
        for (const auto& seen : first["data"]) EXPECT_NE(v["id"], seen["id"]);
    }
    // Ranking page 2 must start with another video than page 1.
    json ranking2 = api("/index.php?c=zvnoFour&a=indexVideo&type=hot&page=2");
    EXPECT_NE(ranking2["data"][0]["id"], api("/index.php?c=zvnoFour&a=indexVideo&type=hot&page=1")["data"][0]["id"]);
    // A page past the end gives an empty list, not an error.
    EXPECT_TRUE(api("/index.php?c=zvnoFour&a=recommendVideo&page=99")["data"].empty());

    // The banner reply carries integer row and section fields.
    json banner = api("/index.php?c=zvnoFour&a=indexVideo&type=banner");
    EXPECT_TRUE(banner["row"].is_number_integer());
    EXPECT_TRUE(banner["section"].is_number_integer());
    // The category reply holds categories, each with its own video list.
    json cats = api("/index.php?c=zvnoFour&a=indexVideo&type=cat");
    ASSERT_FALSE(cats["data"].empty());
    EXPECT_FALSE(cats["data"][0]["video"].empty());
}

TEST_F(SampleServerTest, CommentsAndWatchLaterNeedASignedInUser) {
    // Multipart items are name, content, filename and content type; with an empty filename they
    // are plain form fields.
    httplib::MultipartFormDataItems form{{"video_id", "101", "", ""}, {"comment", "好球！", "", ""}};
    auto anonymous = client->Post("/index.php?c=zvnoFour&a=addVideoComment", form);
    // Without a session, both commenting and the watch-later list get "209".
    EXPECT_EQ(json::parse(anonymous->body)["status"], "209");
    EXPECT_EQ(api("/index.php?c=zvnoFour&a=watchLaterVideo&page=1")["status"], "209");

    auto ok = post("/index.php?c=zvnoFour&a=login", {{"email", "demo@example.com"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"}});
    const httplib::Headers withCookie{{"Cookie", sessionCookie(ok)}};

    // The same form with the session cookie is accepted.
    auto sent = client->Post("/index.php?c=zvnoFour&a=addVideoComment", withCookie, form);
    EXPECT_EQ(json::parse(sent->body)["status"], "200");
    json comments = api("/index.php?c=zvnoFour&a=videoComment&video_id=101");
    ASSERT_FALSE(comments["data"].empty());
    // The comment just sent comes first in the list, together with its author's uid.
    EXPECT_EQ(comments["data"][0]["comment"], "好球！");
    EXPECT_EQ(comments["data"][0]["user"]["uid"], "800001");

    auto added = post("/index.php?c=zvnoFour&a=addWatchLaterVideo", {{"video_id", "110"}}, withCookie);
    EXPECT_EQ(json::parse(added->body)["status"], "200");
    json list = api("/index.php?c=zvnoFour&a=watchLaterVideo&page=1", withCookie);
    ASSERT_FALSE(list["data"].empty());
    // Watch-later ids are compared with the number 110, so a string "110" would fail.
    EXPECT_EQ(list["data"][0]["id"], 110) << "watch-later ids are numbers";
    // Adding a video already in the list is refused with "201".
    auto again = post("/index.php?c=zvnoFour&a=addWatchLaterVideo", {{"video_id", "110"}}, withCookie);
    EXPECT_EQ(json::parse(again->body)["status"], "201");
    auto removed = post("/index.php?c=zvnoFour&a=delWatchLaterVideo", {{"video_id", "110"}}, withCookie);
    EXPECT_EQ(json::parse(removed->body)["status"], "200");
    // After removal, 110 is no longer first in the list.
    EXPECT_NE(api("/index.php?c=zvnoFour&a=watchLaterVideo&page=1", withCookie)["data"][0]["id"], 110);
}

TEST_F(SampleServerTest, UnknownActionsAndControllersAnswerA404Envelope) {
    // An unknown action, a known action under the wrong controller, a main action under zvnoFour
    // and a bare index.php each get the "404" envelope.
    for (const std::string path : {"/index.php?c=zvnoFour&a=noSuchAction", "/index.php?c=main&a=login",
                                   "/index.php?c=zvnoFour&a=parseM3u8", "/index.php"}) {
        json reply = api(path);
        EXPECT_EQ(reply["status"], "404") << path;
        EXPECT_TRUE(reply["data"].is_string());
    }
    // isSaleing answers data "1", and baiduPushBind under c=zvno answers "200".
    EXPECT_EQ(api("/index.php?c=zvnoFour&a=isSaleing&version=1.0")["data"], "1");
    EXPECT_EQ(api("/index.php?c=zvno&a=baiduPushBind")["status"], "200");
}

TEST(SampleServerLog, PasswordsInTheQueryAreMaskedAlsoInLongAddresses) {
    std::mutex mutex;
    std::vector<std::string> lines;
    sampleserver::SampleServer::Options options;
    // The server calls the log from its worker threads, so the lines are collected under a mutex.
    options.log = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    std::string error;
    auto server = sampleserver::SampleServer::create(MATCHDAY_SAMPLE_DATA_DIR, options, error);
    ASSERT_TRUE(server) << error;
    int port = server->bind(0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { server->run(); });
    httplib::Client client("127.0.0.1", port);
    // A 7000-character password checks that masking holds in long addresses.
    const std::string longSecret(7000, 's');
    for (const std::string& query : {std::string("a=isSaleing&pwd=hunter2&c=zvnoFour"), std::string("pwd=hunter2"),
                                     "a=isSaleing&pwd=" + longSecret, std::string("a=isSaleing&xpwd=kept")}) {
        auto res = client.Get(("/index.php?" + query).c_str());
        EXPECT_TRUE(res) << query.substr(0, 40);
    }
    // Stopping and joining first means no log line can arrive while the lines are compared.
    server->stop();
    serving.join();
    std::lock_guard lock(mutex);
    // The server logs from its worker threads once each reply is out, so a
    // line may come after the next request's: compare them in any order.
    std::vector<std::string> expected{"GET /index.php?a=isSaleing&pwd=***&c=zvnoFour 200",
                                      "GET /index.php?pwd=*** 200", "GET /index.php?a=isSaleing&pwd=*** 200",
                                      "GET /index.php?a=isSaleing&xpwd=kept 200"};
    // Both lists are sorted, so the comparison ignores the order in which the lines arrived.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST(SampleServerData, AMalformedDataFolderIsRefusedWithItsFileNamed) {
    // mkdtemp replaces the XXXXXX with unique characters and creates the folder, writing into the
    // string's own buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "sample-data.XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const std::filesystem::path dir = pattern;
    // Every sample file is copied, so only the file broken on purpose differs from the working
    // data.
    for (const auto& entry : std::filesystem::directory_iterator(MATCHDAY_SAMPLE_DATA_DIR)) {
        std::filesystem::copy(entry.path(), dir / entry.path().filename(), std::filesystem::copy_options::recursive);
    }
    // Truncated JSON: loading must fail and the error must name matches.json.
    std::ofstream(dir / "matches.json") << "{\"days\": [";
    std::string error;
    EXPECT_FALSE(sampleserver::SampleServer::create(dir.string(), {}, error));
    EXPECT_NE(error.find("matches.json"), std::string::npos) << error;

    // matches.json is restored first, so the next failures can only come from accounts.json.
    std::filesystem::copy_file(std::filesystem::path(MATCHDAY_SAMPLE_DATA_DIR) / "matches.json", dir / "matches.json",
                               std::filesystem::copy_options::overwrite_existing);
    // Each account list is refused with accounts.json named in the message, and the hash from the
    // last one must never appear in it.
    for (const char* accounts : {R"([1])", R"([{"email": 5}])", R"([{"email": "a@b", "user": []}])",
                                 R"([{"email": "a@b", "pwd_md5": "0123abcd", "user": {"uid": "1"}}])"}) {
        std::ofstream(dir / "accounts.json") << accounts;
        EXPECT_FALSE(sampleserver::SampleServer::create(dir.string(), {}, error)) << accounts;
        EXPECT_NE(error.find("accounts.json"), std::string::npos) << error;
        EXPECT_EQ(error.find("0123abcd"), std::string::npos) << "no password hash in the message";
    }

    std::filesystem::copy_file(std::filesystem::path(MATCHDAY_SAMPLE_DATA_DIR) / "accounts.json", dir / "accounts.json",
                               std::filesystem::copy_options::overwrite_existing);
    // Each media list is refused; only a non-empty message is required.
    for (const char* media : {R"({"mp4": [{"name": "a", "bytes": "many"}]})", R"({"hls": [7]})",
                              R"({"mp4": [{"name": "a", "file": "../accounts.json"}]})",
                              R"({"mp4": [{"name": "a", "file": "media/none.mp4"}]})",
                              R"({"hls": [{"name": "a", "folder": "media/goal-clip.mp4"}]})",
                              R"({"hls": [{"name": "a", "folder": "/etc"}]})"}) {
        std::ofstream(dir / "media.json") << media;
        EXPECT_FALSE(sampleserver::SampleServer::create(dir.string(), {}, error)) << media;
        EXPECT_FALSE(error.empty());
    }

    // A missing videos.json is refused with that file named.
    std::filesystem::remove(dir / "videos.json");
    EXPECT_FALSE(sampleserver::SampleServer::create(dir.string(), {}, error));
    EXPECT_NE(error.find("videos.json"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace

// One connection carries request after request, and 64 clients that each
// keep theirs open are all answered at once.
TEST_F(SampleServerTest, KeptAliveConnectionsLastAndManyAreServedAtOnce) {
    // Keep-alive sends all twenty requests over one connection.
    client->set_keep_alive(true);
    std::string first;
    for (int i = 0; i < 20; ++i) {
        auto res = client->Get("/index.php?c=zvnoFour&a=indexVideo&type=cat");
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->status, 200);
        // The server must not close the connection after any reply.
        EXPECT_NE(res->get_header_value("Connection"), "close") << i;
        if (i == 0) first = res->body;
        EXPECT_EQ(res->body, first) << i;  // the same reply, cached or not
    }

    // Sixty-four clients, each holding its own open connection.
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
        clients.back()->set_keep_alive(true);
        // Far below the idle time-out: a client queued behind idle ones fails.
        clients.back()->set_read_timeout(3, 0);
    }
    // In the second round each connection has sat idle while the other 63 were served, so the
    // server must answer a client while many others hold idle connections.
    for (int round = 0; round < 2; ++round) {
        for (auto& c : clients) {
            auto res = c->Get("/index.php?c=zvnoFour&a=isSaleing");
            ASSERT_TRUE(res) << "round " << round;
            EXPECT_EQ(res->status, 200);
        }
    }
}

// Idle connections, and headers or form bodies trickling in a byte at a
// time, more of them than the server has threads, wait without a thread:
// an API request is answered all the same.
TEST_F(SampleServerTest, SlowAndIdleClientsDoNotStarveARequest) {
    // Request line and headers of a sign-in promising 4000 body bytes; the empty string instead
    // opens connections that send nothing.
    const std::string slowBody = "POST /index.php?c=zvnoFour&a=login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4000\r\n\r\n";
    for (const std::string& opening : {std::string(), slowBody}) {
        SCOPED_TRACE(opening);
        // The two counts add up to the 350 connections checked below; they stay open while the
        // request below is sent, until hostile goes out of scope.
        testsupport::HostileClients hostile(port, 50, 300, std::chrono::milliseconds(500), opening);
        ASSERT_EQ(hostile.connected(), 350u);
        client->set_read_timeout(20, 0);  // generous: a starved server never answers
        auto res = client->Get("/index.php?c=zvnoFour&a=isSaleing");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(json::parse(res->body)["status"], "200");
    }
}

// A body is taken up to what the app's forms need, and refused past it
// before it is read; the server answers on.
TEST_F(SampleServerTest, RequestBodiesPastWhatTheFormsNeedAreRefused) {
    const std::string signIn = "/index.php?c=zvnoFour&a=login";
    // About 7000 bytes of form body is within the limit and gets HTTP 200; the envelope is not
    // checked.
    auto within = client->Post(signIn.c_str(), "email=demo%40example.com&pwd=x&pad=" + std::string(7000, 'a'),
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(within);
    EXPECT_EQ(within->status, 200);
    // 9000 bytes is past the limit and gets 413, so the limit lies between the two sizes.
    auto past = client->Post(signIn.c_str(), std::string(9000, 'a'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 413);
    // After the refusal the server still answers API requests.
    EXPECT_EQ(api("/index.php?c=zvnoFour&a=isSaleing")["status"], "200");
}

// Ranges of a medium: ends past it clamped, a start past it refused with
// its size, overlaps made one part, and a request for many parts answered
// with the whole medium, which is always streamed, never gathered.
TEST_F(SampleServerTest, MediaRangesAreClampedMergedAndBounded) {
    auto whole = client->Get("/media/bulk-file.mp4");
    ASSERT_TRUE(whole);
    const std::size_t size = whole->body.size();
    // The bulk file is 4194304 bytes, so its last byte is at 4194303.
    ASSERT_EQ(size, 4194304u);
    const std::string total = "/" + std::to_string(size);
    // Builds a header that repeats one range the given number of times, separated by commas.
    auto repeat = [](const std::string& range, int times) {
        std::string ranges = "bytes=";
        for (int i = 0; i < times; ++i) ranges += (i ? "," : "") + range;
        return ranges;
    };
    std::string disjoint = "bytes=";
    // Twenty ten-byte ranges starting 1000 bytes apart, none touching, which is answered with the
    // whole file and status 200.
    for (int i = 0; i < 20; ++i) disjoint += (i ? "," : "") + std::to_string(i * 1000) + "-" + std::to_string(i * 1000 + 9);
    struct Case {
        std::string range;
        int status;
        std::string contentRange;  // empty: none
        std::size_t first = 0, length = 0;
    } cases[] = {
        {"bytes=4194300-4194400", 206, "bytes 4194300-4194303" + total, 4194300, 4},
        {"bytes=5000000-", 416, "bytes *" + total},
        {"bytes=-10", 206, "bytes 4194294-4194303" + total, 4194294, 10},
        {repeat("0-", 50), 206, "bytes 0-4194303" + total, 0, size},
        {repeat("0-", 1000), 206, "bytes 0-4194303" + total, 0, size},
        {"bytes=0-9,5-19", 206, "bytes 0-19" + total, 0, 20},
        {"bytes=0-99,10-20", 206, "bytes 0-99" + total, 0, 100},
        {"bytes=10-20,0-99", 206, "bytes 0-99" + total, 0, 100},
        {"bytes=0-9,10-19", 206, "bytes 0-19" + total, 0, 20},
        {"bytes=0-49,10-20,30-39", 206, "bytes 0-49" + total, 0, 50},
        {disjoint, 200, "", 0, size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range.substr(0, 40));
        auto res = client->Get("/media/bulk-file.mp4", {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->get_header_value("X-Filesize"), std::to_string(size));
        // A 416 reply carries no part to compare.
        if (c.status != 416) {
            // The comparison sits inside EXPECT_TRUE, so a mismatch reports false instead of
            // printing both bodies.
            EXPECT_TRUE(res->body == whole->body.substr(c.first, c.length));
        }
    }
    // Parts that do not touch stay parts, each with its own range.
    auto parts = client->Get("/media/hls/bulk-stream/0.ts", {{"Range", "bytes=0-3,100-103,2-5"}});
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->status, 206);
    EXPECT_NE(parts->body.find("Content-Range: bytes 0-5/524288"), std::string::npos);
    EXPECT_NE(parts->body.find("Content-Range: bytes 100-103/524288"), std::string::npos);
}

// A reply that follows the app's changes is never answered from the cache.
TEST_F(SampleServerTest, CommentsListFollowsANewCommentAtOnce) {
    const std::string list = "/index.php?c=zvnoFour&a=videoComment&video_id=101";
    // Counting the list first makes the cache matter: a cached reply would still hold the old
    // count.
    const std::size_t before = api(list)["data"].size();
    auto signIn = post("/index.php?c=zvnoFour&a=login", {{"email", "demo@example.com"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"}});
    ASSERT_TRUE(signIn);
    const std::string cookie = sessionCookie(signIn);
    // An empty cookie would mean sign-in set no session, so the comment would be refused.
    ASSERT_FALSE(cookie.empty());
    auto added = post("/index.php?c=zvnoFour&a=addVideoComment", {{"video_id", "101"}, {"comment", "好球"}},
                      {{"Cookie", cookie}});
    ASSERT_TRUE(added);
    EXPECT_EQ(api(list)["data"].size(), before + 1);
}

// A second server on a port the first one holds is refused with a reason,
// and every request still reaches the first one.
TEST_F(SampleServerTest, ASecondServerOnAPortInUseIsRefused) {
    std::string error;
    // Default options are enough here, because this server is only bound, never served from.
    auto second = sampleserver::SampleServer::create(MATCHDAY_SAMPLE_DATA_DIR, {}, error);
    ASSERT_TRUE(second) << error;
    // Binding the first server's port fails with -1, and bindError gives the address and "is in
    // use".
    ASSERT_EQ(second->bind(port), -1);
    EXPECT_NE(second->bindError().find("127.0.0.1:" + std::to_string(port) + " is in use"), std::string::npos)
        << second->bindError();
    // run on a server that is not bound returns false at once.
    EXPECT_FALSE(second->run());  // returns at once: nothing to serve

    auto signIn = post("/index.php?c=zvnoFour&a=login", {{"email", "demo@example.com"}, {"pwd", "e10adc3949ba59abbe56e057f20f883e"}});
    ASSERT_TRUE(signIn);
    const std::string cookie = sessionCookie(signIn);
    // The session cookie comes from the first server, so "200" on each of eight fresh connections
    // is taken as proof that every request reached it.
    for (int i = 0; i < 8; ++i) {
        httplib::Client fresh("127.0.0.1", port);
        auto res = fresh.Get("/index.php?c=zvnoFour&a=userInfo", {{"Cookie", cookie}});
        ASSERT_TRUE(res);
        EXPECT_EQ(json::parse(res->body)["status"], "200") << "request " << i << " reached another server";
    }
}
