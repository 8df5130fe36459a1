/*
 * Exercises HttpClient end to end against a ScriptedOrigin. The tests cover how GET and POST
 * encode parameters, how replies are checked for status, content type, size and JSON shape, and
 * how failures carry a domain and a code. The fixture's get helper enforces the calling contract
 * the tests rely on: no callback runs inside GET, and exactly one runs later from the main loop.
 * Other tests cover cancellation, resetAll dropping requests in flight, the shared
 * NetworkActivityIndicator count, redirect schemes, time-outs and how urlFor joins the base
 * address with a path.
 */
#include "platform/net/HttpClient.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "tests/platform/net/HttpTestSupport.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::Dictionary;
using platform::HttpClient;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {
// A JSON object with a status field and a data array, the reply shape the success cases use.
const char* kOkReply = R"({"status":"200","data":[]})";
}

class HttpClientTest : public testsupport::AppHomeTest {
protected:
    // origin is declared before client, and members are initialised in declaration order, so
    // client's initialiser can already call origin.baseUrl().
    ScriptedOrigin origin;
    // A time-out as long as the tests' waits: a busy machine serving the
    // oversized reply must reach the size limit, not the clock.
    HttpClient client{origin.baseUrl(), kWaitLimit};

    void SetUp() override {
        AppHomeTest::SetUp();
        // Most tests use /ok under both GET and POST; tests that need a different reply register
        // their own path.
        origin.on("GET", "/ok", ScriptedResponse::json(kOkReply));
        origin.on("POST", "/ok", ScriptedResponse::json(kOkReply));
    }

    // Runs a GET to its one callback.
    CallbackRecorder get(HttpClient& c, const std::string& path, const Dictionary& params = {}) {
        CallbackRecorder rec;
        c.GET(path, params, rec.success(), rec.failure());
        // A callback that ran inside GET would already be counted here, so this checks that GET
        // always returns before any callback.
        EXPECT_EQ(rec.calls(), 0) << "a callback ran inside GET";
        waitFor([&] { return rec.calls() > 0; });
        // Draining after the first callback gives a stray second callback the chance to run, so
        // the count of 1 below proves there was only one.
        drainMainLoop();
        EXPECT_EQ(rec.calls(), 1);
        return rec;
    }
};

TEST_F(HttpClientTest, GetAppendsEncodedParametersInKeyOrderAfterThePathsOwnQuery) {
    struct Case {
        std::string path;
        Dictionary params;
        std::string query;
    };
    // Parameters are sorted by key and appended after the path's own query, whose order is kept.
    // Integers, doubles and bools become text (true is 1, 1.5 stays 1.5). A space becomes %20
    // rather than +, and &, =, / and each UTF-8 byte of non-ASCII text are percent-encoded. The
    // last case also shows that a leading slash on the path still reaches /ok.
    std::vector<Case> cases = {
        {"ok", {}, ""},
        {"ok?c=zvnoFour&a=match", {}, "c=zvnoFour&a=match"},
        {"ok?c=zvnoFour&a=match",
         {{"type", "all"}, {"page", 2}, {"ratio", 1.5}, {"live", true}},
         "c=zvnoFour&a=match&live=1&page=2&ratio=1.5&type=all"},
        {"/ok", {{"q", "a b&c=d/中"}, {"n", -7}}, "n=-7&q=a%20b%26c%3Dd%2F%E4%B8%AD"},
    };
    for (auto& c : cases) {
        origin.clearRequests();
        auto rec = get(client, c.path, c.params);
        // The path goes into each message so that a failing case names itself.
        EXPECT_EQ(rec.successes, 1) << c.path << ": " << rec.error.description;
        ASSERT_EQ(origin.requestCount(), 1u);
        auto sent = origin.requests()[0];
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.path, "/ok");
        EXPECT_EQ(sent.query, c.query) << c.path;
    }
}

TEST_F(HttpClientTest, PagesGivenAsNumberOrTextReadTheSameOnTheServer) {
    get(client, "ok", {{"page", 2}});
    get(client, "ok", {{"page", "2"}});
    auto sent = origin.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The integer 2 and the string "2" must encode into the same query.
    EXPECT_EQ(sent[0].query, sent[1].query);
}

TEST_F(HttpClientTest, SuccessDeliversTheParsedObjectAndTheResponseOnce) {
    // This form of on builds the reply per request. The mixed-case JSON type with a charset must
    // still be accepted.
    origin.on("GET", "/reply", [](const testsupport::RecordedRequest&) {
        ScriptedResponse r = ScriptedResponse::json(R"({"status":"200","data":{"id":5}})");
        r.contentType = "Application/JSON; charset=UTF-8";
        r.headers.emplace_back("X-Filesize", "42");
        return r;
    });
    auto rec = get(client, "reply");
    ASSERT_EQ(rec.successes, 1) << rec.error.description;
    EXPECT_EQ(rec.reply["data"]["id"], 5);
    EXPECT_EQ(rec.response.status, 200);
    // The header was sent as X-Filesize and is found under its lowercase name.
    EXPECT_EQ(rec.response.headers.at("x-filesize"), "42");
    // response.url is the full address: the base joined with the relative path.
    EXPECT_EQ(rec.response.url, origin.url("reply"));
    EXPECT_NE(rec.response.body.find("\"id\":5"), std::string::npos);
}

// Small replies are parsed on the main loop, large ones on the network
// thread: both sides of the limit give the same outcome.
TEST_F(HttpClientTest, RepliesOnEitherSideOfTheMainLoopParseLimitReadTheSame) {
    // The sizes sit on both sides of kMainLoopParseBytes: exactly at the limit and one byte over,
    // which tests the boundary itself.
    for (std::size_t size : {std::size_t(200), HttpClient::kMainLoopParseBytes, HttpClient::kMainLoopParseBytes + 1,
                             4 * HttpClient::kMainLoopParseBytes}) {
        const std::string head = R"({"status":"200","data":")";
        const std::string tail = R"("})";
        // Padding with x makes the body exactly size bytes. The head is 24 characters and the tail
        // 2, so size 200 gives 174 x's.
        const std::string body = head + std::string(size - head.size() - tail.size(), 'x') + tail;
        origin.on("GET", "/sized", ScriptedResponse::json(body));
        auto rec = get(client, "sized");
        ASSERT_EQ(rec.successes, 1) << size << ": " << rec.error.description;
        EXPECT_EQ(rec.reply["data"].get<std::string>().size(), size - head.size() - tail.size()) << size;
        EXPECT_EQ(rec.response.body.size(), size);

        // Dropping the closing brace leaves invalid JSON. It must fail with the same corrupt-data
        // code whichever thread parsed it.
        origin.on("GET", "/sized", ScriptedResponse::json(body.substr(0, size - 1)));  // cut short
        rec = get(client, "sized");
        ASSERT_EQ(rec.failures, 1) << size;
        EXPECT_EQ(rec.error.code, platform::kCocoaErrorPropertyListReadCorrupt) << size;
    }
}

TEST_F(HttpClientTest, AcceptsEachJsonContentType) {
    // Matching ignores case and anything after the semicolon, so even an unrelated charset still
    // passes.
    for (std::string type : {"application/json", "text/json", "text/javascript", "TEXT/JavaScript;charset=gbk"}) {
        origin.on("GET", "/typed", ScriptedResponse::text(kOkReply, type));
        auto rec = get(client, "typed");
        EXPECT_EQ(rec.successes, 1) << type << ": " << rec.error.description;
    }
}

// A type the client was told to take is no failure and logs nothing; the
// same reply to a client that refuses it logs the one refusal.
TEST_F(HttpClientTest, ATypeAddedToTheAcceptableOnesIsTakenWithoutALoadFailedLine) {
    origin.on("GET", "/plain", ScriptedResponse::text(kOkReply, "text/plain; charset=utf-8"));
    testing::internal::CaptureStderr();
    auto refused = get(client, "plain");
    const std::string refusedLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.error.code, platform::kURLErrorCannotDecodeContentData);
    // The refusal writes one stderr line that names the full URL.
    EXPECT_NE(refusedLog.find("load failed: " + origin.url("/plain")), std::string::npos) << refusedLog;

    // A separate client leaves the fixture's client with the default list.
    HttpClient plain(origin.baseUrl(), 5);
    // auto deduces a value type, so types is a copy. The edit reaches the client only through
    // setAcceptableContentTypes.
    auto types = plain.acceptableContentTypes();
    types.push_back("text/plain");
    plain.setAcceptableContentTypes(types);
    testing::internal::CaptureStderr();
    auto taken = get(plain, "plain");
    const std::string takenLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken.successes, 1) << taken.error.description;
    EXPECT_EQ(takenLog.find("load failed"), std::string::npos) << takenLog;
}

TEST_F(HttpClientTest, BadRepliesFailOnceWithAClearError) {
    struct Case {
        std::string name;
        ScriptedResponse response;
        std::string domain;
        long code;
    };
    ScriptedResponse dropped = ScriptedResponse::json(R"({"status":"200","data":"a long enough body"})");
    dropped.dropConnection = true;
    // Few bytes, many values: more than the replies in flight may build.
    std::string manyValues = R"({"status":"200","data":[{})";
    while (manyValues.size() < 3 * platform::json::kBuildBudgetBytes / platform::json::kValueBytes) manyValues += ",{}";
    manyValues += "]}";
    // Code 3840 in the Cocoa domain covers any body that is not a JSON object or cannot be built.
    // URL-domain codes cover content type, connection and size problems, and the HTTP domain
    // carries the status itself. The 404 with text/plain fails on its status, not its type, so
    // status is checked before content type.
    std::vector<Case> cases = {
        {"values past the build budget", ScriptedResponse::json(manyValues), platform::kCocoaErrorDomain, 3840},
        {"html page", ScriptedResponse::text("<html><body>hi</body></html>", "text/html"), platform::kURLErrorDomain,
         platform::kURLErrorCannotDecodeContentData},
        {"no content type", ScriptedResponse::text(kOkReply, ""), platform::kURLErrorDomain,
         platform::kURLErrorCannotDecodeContentData},
        {"server error", ScriptedResponse::json(kOkReply, 500), platform::kHttpErrorDomain, 500},
        {"not found", ScriptedResponse::text("gone", "text/plain", 404), platform::kHttpErrorDomain, 404},
        {"truncated json", ScriptedResponse::json(R"({"status":"200","da)"), platform::kCocoaErrorDomain, 3840},
        {"json array", ScriptedResponse::json("[1,2,3]"), platform::kCocoaErrorDomain, 3840},
        {"json text", ScriptedResponse::json(R"("200")"), platform::kCocoaErrorDomain, 3840},
        {"empty body", ScriptedResponse::json(""), platform::kCocoaErrorDomain, 3840},
        {"dropped connection", dropped, platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost},
        {"oversized body", ScriptedResponse::json(std::string(HttpClient::kMaxReplyBytes + 1, ' ')),
         platform::kURLErrorDomain, platform::kURLErrorDataLengthExceedsMaximum},
    };
    for (auto& c : cases) {
        origin.on("GET", "/bad", c.response);
        auto rec = get(client, "bad");
        EXPECT_EQ(rec.successes, 0) << c.name;
        ASSERT_EQ(rec.failures, 1) << c.name;
        EXPECT_EQ(rec.error.domain, c.domain) << c.name;
        EXPECT_EQ(rec.error.code, c.code) << c.name;
        EXPECT_FALSE(rec.error.description.empty()) << c.name;
        // The failure still reports the response status that was scripted for the case.
        EXPECT_EQ(rec.response.status, c.response.status) << c.name;
    }
    // The refused reply holds nothing of the budget afterwards.
    EXPECT_EQ(platform::json::BuildShare::inUse(), 0u);
    // The status shows in the description of an HTTP failure.
    origin.on("GET", "/bad", ScriptedResponse::json(kOkReply, 500));
    EXPECT_NE(get(client, "bad").error.description.find("500"), std::string::npos);
}

TEST_F(HttpClientTest, SlowServerTimesOutWithTheClientsTimeout) {
    ScriptedResponse slow = ScriptedResponse::json(kOkReply);
    slow.delaySeconds = 5;
    origin.on("GET", "/slow", slow);
    // setTimeout overrides the time-out given to the constructor: 0.2 against a reply delayed by 5
    // seconds must end in kURLErrorTimedOut.
    client.setTimeout(0.2);
    auto rec = get(client, "slow");
    ASSERT_EQ(rec.failures, 1);
    EXPECT_EQ(rec.error.domain, platform::kURLErrorDomain);
    EXPECT_EQ(rec.error.code, platform::kURLErrorTimedOut);
}

TEST_F(HttpClientTest, DeadServerFailsToConnect) {
    // unusedPort gives a port with no listener. The connection is refused, and status 0 shows that
    // no response arrived.
    HttpClient dead("http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/", 5);
    auto rec = get(dead, "ok");
    ASSERT_EQ(rec.failures, 1);
    EXPECT_EQ(rec.error.domain, platform::kURLErrorDomain);
    EXPECT_EQ(rec.error.code, platform::kURLErrorCannotConnectToHost);
    EXPECT_EQ(rec.response.status, 0);
}

TEST_F(HttpClientTest, FollowsRedirectsOnlyToHttp) {
    auto redirect = [](const std::string& to) {
        ScriptedResponse r = ScriptedResponse::text("", "text/plain", 302);
        r.headers.emplace_back("Location", to);
        return r;
    };
    // A redirect within the origin is followed, and response.url reports the final address, not
    // /moved.
    origin.on("GET", "/moved", redirect(origin.url("ok")));
    auto followed = get(client, "moved");
    ASSERT_EQ(followed.successes, 1) << followed.error.description;
    EXPECT_EQ(followed.response.url, origin.url("ok"));

    // Location values with a scheme other than HTTP are refused with kURLErrorUnsupportedURL and
    // are never fetched.
    for (std::string target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        origin.on("GET", "/away", redirect(target));
        auto refused = get(client, "away");
        ASSERT_EQ(refused.failures, 1) << target;
        EXPECT_EQ(refused.error.domain, platform::kURLErrorDomain) << target;
        EXPECT_EQ(refused.error.code, platform::kURLErrorUnsupportedURL) << target;
    }
}

TEST_F(HttpClientTest, FormPostSendsEncodedParametersInTheBody) {
    CallbackRecorder rec;
    // A POST without a form callback sends its parameters form-encoded in the body, sorted by key
    // as in GET, with false written as 0. method and requestBody can be read before the send
    // completes.
    auto op = client.POST("ok", {{"b", "x y&z"}, {"a", 2}, {"c", 0.5}, {"d", false}}, rec.success(), rec.failure());
    EXPECT_EQ(op->method(), "POST");
    EXPECT_EQ(op->requestBody(), "a=2&b=x%20y%26z&c=0.5&d=0");
    waitFor([&] { return rec.calls() > 0; });
    ASSERT_EQ(rec.successes, 1) << rec.error.description;
    auto sent = origin.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    // The parameters travel only in the body; nothing is added to the URL.
    EXPECT_EQ(sent.query, "");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.body, "a=2&b=x%20y%26z&c=0.5&d=0");
    // The server decodes b back to the original text, so the encoding round-trips.
    EXPECT_EQ(sent.param("b"), "x y&z");
}

TEST_F(HttpClientTest, MultipartPostSendsParametersFirstThenTheAppendedParts) {
    CallbackRecorder rec;
    // The string is built with an explicit length so the embedded NUL byte is kept; the last check
    // shows binary content arrives intact.
    std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
    client.POST(
        "ok?c=zvnoFour&a=addVideoComment", {{"video_id", 7}, {"comment", "好球"}},
        [&](platform::MultipartForm& form) {
            form.appendPart("comment", "好球");
            form.appendPart("image", png, "shot.png", "image/png");
        },
        rec.success(), rec.failure());
    waitFor([&] { return rec.calls() > 0; });
    ASSERT_EQ(rec.successes, 1) << rec.error.description;
    auto sent = origin.requests().at(0);
    EXPECT_EQ(sent.query, "c=zvnoFour&a=addVideoComment");
    EXPECT_TRUE(platform::strings::startsWith(sent.header("Content-Type"), "multipart/form-data"));
    // The two parameters come first as plain parts in key order (comment before video_id), then
    // the two parts appended by the callback in their own order. The query stays in the URL.
    ASSERT_EQ(sent.parts.size(), 4u);
    EXPECT_EQ(sent.parts[0].name, "comment");
    EXPECT_EQ(sent.parts[0].content, "好球");
    EXPECT_EQ(sent.parts[1].name, "video_id");
    EXPECT_EQ(sent.parts[1].content, "7");
    EXPECT_EQ(sent.parts[2].name, "comment");
    EXPECT_EQ(sent.parts[2].fileName, "");
    EXPECT_EQ(sent.parts[3].name, "image");
    EXPECT_EQ(sent.parts[3].fileName, "shot.png");
    EXPECT_EQ(sent.parts[3].contentType, "image/png");
    EXPECT_EQ(sent.parts[3].content, png);
}

TEST_F(HttpClientTest, CancelledRequestCallsNothingAndReleasesItsCallbacks) {
    auto held = std::make_shared<int>(0);
    int calls = 0;
    auto op = client.GET(
        "ok", {}, [&calls, held](auto&, auto&) { ++calls; }, [&calls, held](auto&, auto&) { ++calls; });
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    // held is captured by both lambdas. A use count back at 1 right after cancel means the client
    // released both callbacks at once, not when the request would have ended.
    EXPECT_EQ(held.use_count(), 1);

    // A later request to the same origin completes; the cancelled one stays silent.
    auto after = get(client, "ok");
    EXPECT_EQ(after.successes, 1);
    drainMainLoop();
    EXPECT_EQ(calls, 0);
    // A cancelled operation is never marked finished.
    EXPECT_FALSE(op->isFinished());
}

TEST_F(HttpClientTest, ActivityCountFollowsRunningRequests) {
    auto& indicator = platform::NetworkActivityIndicator::shared();
    indicator.setEnabled(true);
    EXPECT_FALSE(indicator.isVisible());

    CallbackRecorder a, b;
    client.GET("ok", {}, a.success(), a.failure());
    auto cancelled = client.GET("ok", {}, b.success(), b.failure());
    // activityCount counts requests started and not yet ended. setEnabled only decides whether the
    // indicator is visible, as the second half shows.
    EXPECT_EQ(indicator.activityCount(), 2);
    EXPECT_TRUE(indicator.isVisible());
    cancelled->cancel();
    // Cancelling twice lowers the count only once.
    cancelled->cancel();
    EXPECT_EQ(indicator.activityCount(), 1);
    // Waiting on a alone is enough because b was cancelled.
    waitFor([&] { return a.calls() > 0; });
    EXPECT_EQ(indicator.activityCount(), 0);
    EXPECT_FALSE(indicator.isVisible());

    indicator.setEnabled(false);
    client.GET("ok", {}, a.success(), a.failure());
    EXPECT_EQ(indicator.activityCount(), 1);
    EXPECT_FALSE(indicator.isVisible());
    waitFor([&] { return a.calls() > 1; });
    EXPECT_EQ(indicator.activityCount(), 0);
}

TEST_F(HttpClientTest, ResetDropsRequestsInFlightWithoutCallingBack) {
    ScriptedResponse slow = ScriptedResponse::json(kOkReply);
    slow.delaySeconds = 30;  // still in flight at the reset however slow the machine; cut short at the end
    origin.on("GET", "/slow", slow);
    auto rec = std::make_unique<CallbackRecorder>();
    auto held = std::make_shared<int>(0);
    auto slowOp = client.GET(
        "slow", {}, [r = rec.get(), held](auto& op, auto& reply) { r->success()(op, reply); },
        [r = rec.get(), held](auto& op, auto& error) { r->failure()(op, error); });
    client.GET("ok", {}, rec->success(), rec->failure());
    // Waiting until the origin has seen both requests makes sure both are in flight, not merely
    // queued, when resetAll runs.
    waitFor([&] { return origin.requestCount() == 2; });
    platform::shared::resetAll();
    // resetAll brings activity back to 0 and destroys the dropped requests' callbacks without
    // calling them.
    EXPECT_EQ(platform::NetworkActivityIndicator::shared().activityCount(), 0);
    EXPECT_EQ(held.use_count(), 1) << "the dropped request still holds its callbacks";
    rec.reset();  // a late callback would now write into freed memory
    drainMainLoop();
    slowOp->cancel();  // after a reset: nothing to do, nothing to crash

    // The network starts again on the next request.
    auto again = get(client, "ok");
    EXPECT_EQ(again.successes, 1);
}

TEST(HttpClientUrls, JoinsTheBaseAddressWithRelativePaths) {
    HttpClient slash("http://api.example/", 30);
    HttpClient bare("http://api.example", 30);
    // urlFor puts exactly one slash between base and path, whether the base ends with one or the
    // path starts with one. It keeps an absolute URL as given, with the scheme matched regardless
    // of case.
    EXPECT_EQ(slash.urlFor("index.php?c=main&a=parseM3u8"), "http://api.example/index.php?c=main&a=parseM3u8");
    EXPECT_EQ(slash.urlFor("/index.php"), "http://api.example/index.php");
    EXPECT_EQ(bare.urlFor("index.php"), "http://api.example/index.php");
    EXPECT_EQ(slash.urlFor("HTTPS://cdn.example/a.json"), "HTTPS://cdn.example/a.json");
}
