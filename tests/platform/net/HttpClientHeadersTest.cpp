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
    EXPECT_EQ(op->requestHeaders().at("x-trace"), "t");
    waitFor([&] { return done; });

    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("X-Trace"), "t");
    std::string cookie = requests[0].header("Cookie");
    EXPECT_NE(cookie.find("jar=1"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("kept=2"), std::string::npos) << cookie;
}

}  // namespace
