/*
 * Runs APIClient's shared client against a ScriptedOrigin that serves canned replies and records
 * each request it receives. SetUp points the environment's API base URL at that origin. send()
 * issues one request with success and failure callbacks that count their calls, waits until either
 * has fired, then runs the main loop once more. Tests check that the app's short version reaches
 * GET queries, POST params and multipart parts. They also check that non-JSON replies, server
 * errors and very deeply nested replies reach the failure callback, and how ApiReply reads status
 * and data.
 */
#include <gtest/gtest.h>

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpReply.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::Value;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

class APIClientTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // Set before any request, so every request in a test goes to the scripted origin.
        env().apiBaseUrl = origin.baseUrl();
    }

    struct Outcome {
        int successes = 0;
        int failures = 0;
        nlohmann::json reply;
        platform::Error error;
    };
    template <class Send>
    Outcome send(Send sendRequest) {
        Outcome out;
        sendRequest(
            [&](const platform::RequestOperation&, const nlohmann::json& reply) {
                ++out.successes;
                out.reply = reply;
            },
            [&](const platform::RequestOperation&, const platform::Error& e) {
                ++out.failures;
                out.error = e;
            });
        waitFor([&] { return out.successes + out.failures > 0; });
        platform::RunLoop::main().runOnce(0.05);  // a second callback would show up here
        return out;
    }

    ScriptedOrigin origin;
};

TEST_F(APIClientTest, VersionIsAddedToEveryRequestAndReplacesTheCallersOwn) {
    // One route answers all three GETs because they share the path and differ only in their query.
    origin.on("GET", "/index.php", ScriptedResponse::json(R"({"status":"200","data":"1"})"));
    auto& client = APIClient::sharedClient();
    auto version = env().shortVersion();
    ASSERT_FALSE(version.empty());

    auto out = send([&](auto ok, auto fail) {
        // The caller passes its own "version". The test expects exactly one version param, and it
        // must carry the app's value.
        client.GET("index.php?c=zvnoFour&a=isSaleing", {{"version", Value("0.0.1")}}, ok, fail);
    });
    EXPECT_EQ(out.successes, 1);
    out = send([&](auto ok, auto fail) { client.GET("index.php?c=zvnoFour&a=userInfo", {}, ok, fail); });
    EXPECT_EQ(out.successes, 1);
    out = send([&](auto ok, auto fail) {
        client.GET("index.php?c=zvnoFour&a=match", {{"type", Value("all")}}, ok, fail);
    });

    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].params.count("version"), 1u);
    EXPECT_EQ(requests[0].param("version"), version);
    // version is appended last, after the query already in the path and after any caller params.
    EXPECT_EQ(requests[1].query, "c=zvnoFour&a=userInfo&version=" + version);
    EXPECT_EQ(requests[2].query, "c=zvnoFour&a=match&type=all&version=" + version);
}

TEST_F(APIClientTest, PostAndMultipartCarryVersionToo) {
    origin.on("POST", "/index.php", ScriptedResponse::json(R"({"status":"200","data":""})"));
    auto& client = APIClient::sharedClient();
    send([&](auto ok, auto fail) {
        // The number 15 arrives at the origin as the text "15".
        client.POST("index.php?c=zvnoFour&a=addVideoView", {{"video_id", Value(15)}, {"type", Value("view")}}, ok,
                    fail);
    });
    send([&](auto ok, auto fail) {
        // The multipart overload takes a callback that fills the form. version is expected as a
        // separate part of that form.
        client.POST(
            "index.php?c=zvnoFour&a=addVideoComment", {{"video_id", Value("15")}, {"comment", Value("好球")}},
            [](platform::MultipartForm& form) { form.appendPart("comment", "好球"); }, ok, fail);
    });
    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("video_id"), "15");
    EXPECT_EQ(requests[0].param("version"), env().shortVersion());
    bool hasVersionPart = false;
    for (auto& p : requests[1].parts) hasVersionPart |= p.name == "version" && p.content == env().shortVersion();
    EXPECT_TRUE(hasVersionPart);
}

TEST_F(APIClientTest, NonJsonRepliesAndServerErrorsReachTheFailureCallbackOnce) {
    struct Case {
        const char* name;
        ScriptedResponse response;
    };
    // An HTML content type, HTTP 500 with a JSON body, truncated JSON and a JSON array. Each must
    // give exactly one failure with a non-empty description.
    std::vector<Case> cases{
        {"html", ScriptedResponse::text("<html><body>hi</body></html>", "text/html")},
        {"500", ScriptedResponse::json(R"({"status":"200"})", 500)},
        {"truncated", ScriptedResponse::json(R"({"status":"20)")},
        {"not an object", ScriptedResponse::json(R"([1,2])")},
    };
    auto& client = APIClient::sharedClient();
    for (auto& c : cases) {
        origin.on("GET", "/index.php", c.response);
        auto out = send([&](auto ok, auto fail) { client.GET("index.php?c=zvnoFour&a=tobtob", {}, ok, fail); });
        EXPECT_EQ(out.successes, 0) << c.name;
        EXPECT_EQ(out.failures, 1) << c.name;
        EXPECT_FALSE(out.error.description.empty()) << c.name;
    }
}

TEST_F(APIClientTest, ReplyEnvelopeReadsStatusAsNumberOrText) {
    struct Case {
        const char* json;
        std::int64_t status;
        bool text;
    };
    // A status given as text sets statusText, while a numeric status gives none. A missing or null
    // status reads as 0.
    for (auto c : {Case{R"({"status":"200","data":[]})", 200, true}, Case{R"({"status":200,"data":[]})", 200, false},
                   Case{R"({"status":"201","data":"已被注册"})", 201, true}, Case{R"({"data":[]})", 0, false},
                   Case{R"({"status":null})", 0, false}}) {
        auto json = nlohmann::json::parse(c.json);
        ApiReply reply(json);
        EXPECT_EQ(reply.status(), c.status) << c.json;
        EXPECT_EQ(reply.statusText().has_value(), c.text) << c.json;
    }
    // error() takes its code from the status and its description from the text in data.
    auto failedJson = nlohmann::json::parse(R"({"status":"201","data":"该邮箱已被注册"})");
    ApiReply failed(failedJson);
    auto error = failed.error();
    EXPECT_EQ(error.domain, ApiErrorDomain);
    EXPECT_EQ(error.code, 201);
    EXPECT_EQ(error.description, "该邮箱已被注册");
    // data holding text is neither an array nor an object.
    auto oddJson = nlohmann::json::parse(R"({"status":"200","data":"text"})");
    ApiReply odd(oddJson);
    EXPECT_EQ(odd.dataArray(), nullptr);
    EXPECT_EQ(odd.dataObject(), nullptr);
}

// 400 KB of nesting is far under the size cap; printing or copying it would
// overflow the stack, so such a reply is refused as unreadable.
TEST_F(APIClientTest, RepliesNestedTooDeeplyReachTheFailureCallback) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // Both statuses are tried to show that the refusal does not depend on the status in the body.
    for (const std::string status : {"200", "500"}) {
        SCOPED_TRACE(status);
        origin.on("GET", "/index.php",
                  ScriptedResponse::json(R"({"status":")" + status + R"(","data":)" + deep + "}"));
        auto out = send([&](auto ok, auto fail) {
            APIClient::sharedClient().GET("index.php?c=zvnoFour&a=rank", {}, ok, fail);
        });
        EXPECT_EQ(out.successes, 0);
        EXPECT_EQ(out.failures, 1);
        EXPECT_EQ(out.error.code, platform::kCocoaErrorPropertyListReadCorrupt);
    }
}
