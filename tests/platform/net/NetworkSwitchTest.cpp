// The phone's network switch as the HTTP layer meets it, and the phone's
// texts for network failures.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/net/DownloadOperation.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/HttpServer.hpp"
#include "platform/net/NetworkGate.hpp"
#include "platform/net/Reachability.hpp"
#include "tests/platform/net/DownloadTestOrigin.hpp"
#include "tests/platform/net/HttpTestSupport.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace fs = std::filesystem;
using platform::HttpClient;
using platform::Reachability;
using testsupport::DownloadTestOrigin;
using testsupport::ScriptedOrigin;
using testsupport::ScriptedResponse;

namespace {

constexpr const char* kOkReply = R"({"status":"200","data":[]})";
constexpr const char* kNotConnected = "似乎已断开与互联网的连接。";

class NetworkSwitchTest : public testsupport::AppHomeTest {
protected:
    CallbackRecorder get(HttpClient& client, const std::string& path) {
        CallbackRecorder rec;
        client.GET(path, {}, rec.success(), rec.failure());
        EXPECT_EQ(rec.calls(), 0) << "a callback ran inside GET";
        waitFor([&] { return rec.calls() > 0; });
        return rec;
    }
};

}  // namespace

// With the network off, the outside (a server of another program, even on
// 127.0.0.1) is not asked at all; the app's own loopback server still is.
TEST_F(NetworkSwitchTest, OffFailsOutsideRequestsAtOnceWhileTheAppsOwnServerAnswers) {
    ScriptedOrigin origin;
    origin.on("GET", "/ok", ScriptedResponse::json(kOkReply));
    fs::path root = home / "served";
    fs::create_directories(root);
    std::ofstream(root / "reply.json") << kOkReply;
    platform::HttpServer own;
    own.setDocumentRoot(root);
    ASSERT_TRUE(own.start());
    const std::string port = std::to_string(own.listeningPort());
    HttpClient outside(origin.baseUrl(), kWaitLimit);
    HttpClient byAddress("http://127.0.0.1:" + port + "/", kWaitLimit);
    HttpClient byName("http://localhost:" + port + "/", kWaitLimit);

    Reachability::shared().setStatus(Reachability::NotReachable);
    auto refused = get(outside, "ok");
    ASSERT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.error.domain, platform::kURLErrorDomain);
    EXPECT_EQ(refused.error.code, platform::kURLErrorNotConnectedToInternet);
    EXPECT_EQ(refused.error.description, kNotConnected);
    EXPECT_EQ(origin.requestCount(), 0u);
    EXPECT_EQ(get(byAddress, "reply.json").successes, 1);
    EXPECT_EQ(get(byName, "reply.json").successes, 1);
    // Only loopback makes a port the app's own: the same port elsewhere is the
    // outside. Asked of the gate itself, so nothing past 127.0.0.1 is contacted.
    struct GateCase {
        std::string url;
        bool refused;
    } gateCases[] = {
        {"http://127.0.0.1:" + port + "/reply.json", false},
        {"http://localhost:" + port + "/reply.json", false},
        {"http://[::1]:" + port + "/reply.json", false},
        {"http://192.0.2.1:" + port + "/reply.json", true},
        {"http://example.invalid:" + port + "/reply.json", true},
        {origin.baseUrl(), true},
    };
    for (const auto& c : gateCases) EXPECT_EQ(platform::NetworkGate::refuses(c.url), c.refused) << c.url;

    for (auto status : {Reachability::ReachableViaWWAN, Reachability::ReachableViaWiFi}) {
        Reachability::shared().setStatus(status);
        EXPECT_EQ(get(outside, "ok").successes, 1) << status;
    }
    EXPECT_EQ(origin.requestCount(), 2u);
    // Once it stops, that port is no longer the app's own.
    own.stop();
    Reachability::shared().setStatus(Reachability::NotReachable);
    EXPECT_EQ(get(byAddress, "reply.json").error.code, platform::kURLErrorNotConnectedToInternet);
}

// A download running when the network goes off fails with the same error
// and keeps what it has; once the network is back a retry finishes it.
TEST_F(NetworkSwitchTest, ADownloadCutByTheSwitchFailsAndARetryFinishesItOnceTheNetworkIsBack) {
    DownloadTestOrigin origin;
    std::string payload(512 * 1024, 'v');
    origin.route("/v.mp4", {payload, DownloadTestOrigin::Mode::Stall, 200, 100 * 1024});
    fs::path target = env().caches() / "Video" / "v.mp4";
    fs::create_directories(target.parent_path());
    platform::Error failed;
    bool ended = false, succeeded = false;
    auto start = [&] {
        ended = false;
        auto op = platform::DownloadOperation::create({origin.url("/v.mp4"), 3600, {}}, target, true);
        op->setCompletion([&](platform::DownloadOperation&, const platform::HttpHeaders&) { ended = succeeded = true; },
                          [&](platform::DownloadOperation&, const platform::Error& e) {
                              failed = e;
                              ended = true;
                          });
        op->start();
        return op;
    };
    auto first = start();
    ASSERT_TRUE(waitFor([&] { return first->partialDataPath() != fs::path() && fs::exists(first->partialDataPath()) &&
                                      fs::file_size(first->partialDataPath()) > 0; }));
    Reachability::shared().setStatus(Reachability::NotReachable);
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(failed.code, platform::kURLErrorNotConnectedToInternet);
    EXPECT_EQ(failed.description, kNotConnected);
    auto kept = fs::file_size(first->partialDataPath());
    EXPECT_GT(kept, 0u);

    // Off, a retry fails at once and asks nothing.
    auto asked = origin.ranges("/v.mp4").size();
    auto refused = start();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_EQ(failed.code, platform::kURLErrorNotConnectedToInternet);
    EXPECT_EQ(origin.ranges("/v.mp4").size(), asked);

    origin.route("/v.mp4", {payload, DownloadTestOrigin::Mode::Ranged});
    Reachability::shared().setStatus(Reachability::ReachableViaWiFi);
    auto again = start();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_TRUE(succeeded) << failed.description;
    EXPECT_EQ(origin.ranges("/v.mp4").back(), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(fs::file_size(target), payload.size());
}

// What a person is shown for a network failure is the phone's own text;
// curl's detail is only for the log line.
TEST_F(NetworkSwitchTest, NetworkFailuresCarryThePhonesCodeAndChineseText) {
    ScriptedOrigin origin;
    auto slow = ScriptedResponse::json(kOkReply);
    slow.delaySeconds = 5;
    origin.on("GET", "/slow", slow);
    struct Case {
        const char* what;
        std::function<CallbackRecorder()> fail;
        long code;
        const char* text;
    } cases[] = {
        {"refused", [&] {
             HttpClient dead("http://127.0.0.1:" + std::to_string(ScriptedOrigin::unusedPort()) + "/", kWaitLimit);
             return get(dead, "ok");
         }, platform::kURLErrorCannotConnectToHost, "未能连接到服务器。"},
        {"time-out", [&] {
             HttpClient client(origin.baseUrl(), 0.2);
             return get(client, "slow");
         }, platform::kURLErrorTimedOut, "请求超时。"},
        {"offline", [&] {
             Reachability::shared().setStatus(Reachability::NotReachable);
             HttpClient client(origin.baseUrl(), kWaitLimit);
             auto rec = get(client, "slow");
             Reachability::shared().setStatus(Reachability::ReachableViaWiFi);
             return rec;
         }, platform::kURLErrorNotConnectedToInternet, kNotConnected},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rec = c.fail();
        ASSERT_EQ(rec.failures, 1);
        EXPECT_EQ(rec.error.domain, platform::kURLErrorDomain);
        EXPECT_EQ(rec.error.code, c.code);
        EXPECT_EQ(rec.error.description, c.text);
    }
    // An unknown host would need a name server: curl's answer is mapped the same way.
    auto unknown = platform::http::transportError(CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: nowhere.invalid");
    EXPECT_EQ(unknown.code, platform::kURLErrorCannotFindHost);
    EXPECT_EQ(unknown.description, "未能找到使用指定主机名的服务器。");
}
