/*
 * Checks which headers HttpClient sends when a caller passes its own headers to GET, against a
 * ScriptedOrigin that records every request it receives. The first test puts a cookie in the
 * shared CookieStore, passes its own Cookie and X-Trace headers, and expects both cookie pairs to
 * arrive in one Cookie header. The second test sends a caller's Cookie through 302 redirects. A
 * redirect to another host or port must end in failure, while one within the origin is followed;
 * without a caller cookie, a cross-origin redirect is followed as usual.
 */
#include <gtest/gtest.h>

#include "platform/net/CookieStore.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace {

using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

class HttpClientHeadersTest : public testsupport::AppHomeTest {};

TEST_F(HttpClientHeadersTest, CallersHeadersGoOutAndACookieJoinsTheStoresCookies) {
    ScriptedOrigin origin;
    origin.on("GET", "/h", ScriptedResponse::json(R"({"status":200})"));
    platform::CookieStore::Cookie stored;
    stored.name = "jar";
    stored.value = "1";
    stored.domain = "127.0.0.1";
    platform::CookieStore::shared().setCookie(stored);

    platform::HttpClient client(origin.baseUrl());
    bool done = false;
    auto op = client.GET(
        "h", {}, platform::HttpHeaders{{"Cookie", "kept=2"}, {"X-Trace", "t"}},
        [&](const platform::RequestOperation&, const nlohmann::json&) { done = true; },
        [&](const platform::RequestOperation&, const platform::Error&) { done = true; });
    // This is read as soon as GET returns, so the operation already holds its request headers
    // before any reply. The lowercase key finds the header the caller passed as X-Trace.
    EXPECT_EQ(op->requestHeaders().at("x-trace"), "t");
    // Both callbacks set done, so the wait also ends on failure; the checks below tell which
    // callback ran.
    waitFor([&] { return done; });

    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("X-Trace"), "t");
    std::string cookie = requests[0].header("Cookie");
    // find, not equality: the order and separator of the merged cookies are left open, as long as
    // both pairs appear.
    EXPECT_NE(cookie.find("jar=1"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("kept=2"), std::string::npos) << cookie;
}

// Sign-out sends the session's cookies this way: they must never reach
// another server through a redirect, while a redirect within the origin
// still carries them.
TEST_F(HttpClientHeadersTest, CallersCookieStaysWithTheOriginAcrossRedirects) {
    ScriptedOrigin first, other;
    other.on("GET", "/", ScriptedResponse::json(R"({"status":200})"));
    first.on("GET", "/here", ScriptedResponse::json(R"({"status":200})"));
    // Three Location targets: a path on the first origin, the other server reached through the
    // host name localhost, and the other server at the same address on a different port. Only the
    // first may be followed.
    struct Case {
        const char* name;
        std::string location;
        bool succeeds;
    } cases[] = {
        {"same origin", first.url("/here"), true},
        {"another host", "http://localhost:" + std::to_string(other.port()) + "/", false},
        {"another port", other.url("/"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // /out is registered again on each pass with this case's Location, replacing the previous
        // reply, and both request logs are cleared so the counts below belong to this case alone.
        ScriptedResponse redirect = ScriptedResponse::text("", "text/plain", 302);
        redirect.headers = {{"Location", c.location}};
        first.on("GET", "/out", redirect);
        first.clearRequests();
        other.clearRequests();

        platform::HttpClient client(first.baseUrl());
        int successes = 0, failures = 0;
        client.GET(
            "out", {}, platform::HttpHeaders{{"Cookie", "SESSION=secret"}},
            [&](const platform::RequestOperation&, const nlohmann::json&) { ++successes; },
            [&](const platform::RequestOperation&, const platform::Error&) { ++failures; });
        // Exactly one callback must run, so a refused redirect is reported as a failure rather
        // than dropped silently.
        ASSERT_TRUE(waitFor([&] { return successes + failures == 1; }));
        EXPECT_EQ(successes, c.succeeds ? 1 : 0);
        // The other server receives nothing in any case, so the refusal happens before a request
        // goes to the new location.
        EXPECT_EQ(other.requestCount(), 0u);
        // Every request the first origin received carries the caller's cookie unchanged. Two
        // requests mean /here was followed, one means the client stopped at /out.
        for (auto& request : first.requests()) EXPECT_EQ(request.header("Cookie"), "SESSION=secret") << request.path;
        EXPECT_EQ(first.requests().size(), c.succeeds ? 2u : 1u);
    }
    // Without cookies of the caller's own, redirects go anywhere as before.
    ScriptedResponse redirect = ScriptedResponse::text("", "text/plain", 302);
    redirect.headers = {{"Location", other.url("/")}};
    first.on("GET", "/out", redirect);
    platform::HttpClient client(first.baseUrl());
    int successes = 0, failures = 0;
    // This GET uses the overload without a headers argument, so there is no caller cookie to
    // protect.
    client.GET(
        "out", {}, [&](const platform::RequestOperation&, const nlohmann::json&) { ++successes; },
        [&](const platform::RequestOperation&, const platform::Error&) { ++failures; });
    ASSERT_TRUE(waitFor([&] { return successes + failures == 1; }));
    EXPECT_EQ(successes, 1);
}

}  // namespace
