/*
 * Exercises the scripted test origin over real HTTP from an httplib client on 127.0.0.1. It covers
 * byte ranges, a path told to ignore them, a reply without Content-Length, 404 for unscripted
 * paths and a reply cut after a set count of bytes. Each test scripts the origin, sends its
 * requests, then checks both the replies and what the origin recorded.
 */
#include "tests/support/ScriptedOrigin.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

// The origin's own range handling, which the download tests lean on.
TEST(ScriptedOrigin, ServesByteRangesUnlessToldToIgnoreThem) {
    ScriptedOrigin origin;
    origin.serveBytes("/movie.mp4", "0123456789", "video/mp4");
    origin.serveBytes("/plain.mp4", "0123456789", "video/mp4", true);
    httplib::Client http("127.0.0.1", origin.port());

    struct Case {
        std::string path, range;
        int status;
        std::string body, contentRange;
    };
    std::vector<Case> cases = {
        {"/movie.mp4", "", 200, "0123456789", ""},
        {"/movie.mp4", "bytes=4-", 206, "456789", "bytes 4-9/10"},
        {"/movie.mp4", "bytes=2-3", 206, "23", "bytes 2-3/10"},
        {"/movie.mp4", "bytes=-3", 206, "789", "bytes 7-9/10"},
        {"/movie.mp4", "bytes=10-", 416, "", "bytes */10"},
        {"/plain.mp4", "bytes=4-", 200, "0123456789", ""},
    };
    for (auto& c : cases) {
        httplib::Headers headers;
        if (!c.range.empty()) headers.emplace("Range", c.range);
        auto res = http.Get(c.path.c_str(), headers);
        ASSERT_TRUE(res) << c.path << " " << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->body, c.body) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
    }
    // Five of the six cases ask for /movie.mp4 and are recorded in order, so index 1 is the
    // bytes=4- request, found under the lowercase name range though it was sent as Range.
    ASSERT_EQ(origin.requestsTo("/movie.mp4").size(), 5u);
    EXPECT_EQ(origin.requestsTo("/movie.mp4")[1].header("range"), "bytes=4-");
}

TEST(ScriptedOrigin, CanOmitTheLengthAndAnswersUnscriptedPathsWith404) {
    ScriptedOrigin origin;
    ScriptedResponse chunked = ScriptedResponse::json("{}");
    chunked.omitContentLength = true;
    origin.on("GET", "/chunked", chunked);
    httplib::Client http("127.0.0.1", origin.port());

    auto res = http.Get("/chunked");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "{}");
    EXPECT_FALSE(res->has_header("Content-Length"));
    auto missing = http.Get("/nothing?x=1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(origin.requests().back().query, "x=1");
    EXPECT_EQ(origin.requests().back().param("x"), "1");
}

TEST(ScriptedOrigin, DroppedReplySendsTheScriptedPartAndCloses) {
    ScriptedOrigin origin;
    ScriptedResponse cut = ScriptedResponse::text("0123456789", "video/mp4");
    cut.dropConnection = true;
    cut.dropAfterBytes = 3;
    origin.on("GET", "/cut", cut);
    httplib::Client http("127.0.0.1", origin.port());

    std::string got;
    // Bytes reach the receiver as they arrive, so the three sent before the close are kept even
    // though Get fails.
    auto res = http.Get("/cut", [&](const char* data, std::size_t length) {
        got.append(data, length);
        return true;
    });
    EXPECT_FALSE(res);
    EXPECT_EQ(got, "012");
}
