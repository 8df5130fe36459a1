#include "platform/net/ConnectionServer.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "tests/support/HostileClients.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::closedByPeer;
using testsupport::HostileClients;

class ConnectionServerTest : public ::testing::Test {
protected:
    void start(std::size_t maxConnections, std::chrono::milliseconds headerTimeout) {
        server.setMaxConnections(maxConnections);
        server.setHeaderTimeout(headerTimeout);
        server.set_keep_alive_timeout(60);  // only the limits under test close a connection
        server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        port = server.bindAndListen("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        serving = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(server.is_running());
    }
    void TearDown() override {
        server.stop();
        if (serving.joinable()) serving.join();
    }
    bool pingAnswered() {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(20, 0);  // generous: a starved server never answers at all
        auto res = client.Get("/ping");
        return res && res->status == 200 && res->body == "pong";
    }

    platform::ConnectionServer server;
    int port = -1;
    std::thread serving;
};

// A header that keeps trickling in is closed at its deadline all the same,
// while an idle connection opened with it waits out its keep-alive time.
TEST_F(ConnectionServerTest, AHeaderMustBeWholeWithinItsDeadlineHoweverSlowlyItArrives) {
    start(0, 1s);
    HostileClients clients(port, 1, 1, 100ms);
    ASSERT_EQ(clients.connected(), 2u);
    EXPECT_TRUE(closedByPeer(clients.slow()[0], 30s));
    EXPECT_FALSE(closedByPeer(clients.idle()[0], 0ms));
    EXPECT_TRUE(pingAnswered());
}

// Full: the connection waiting longest makes room, never the new request,
// and the open connections stay within the cap.
TEST_F(ConnectionServerTest, AtTheCapTheConnectionWaitingLongestIsClosed) {
    start(8, 10s);
    HostileClients clients(port, 20, 0);
    ASSERT_EQ(clients.connected(), 20u);
    EXPECT_TRUE(pingAnswered());
    EXPECT_LE(server.openConnections(), 8u);
    EXPECT_EQ(server.maxConnections(), 8u);
    EXPECT_TRUE(closedByPeer(clients.idle().front(), 30s));
    EXPECT_FALSE(closedByPeer(clients.idle().back(), 0ms));
    EXPECT_GE(clients.closedByServer(), 12u);
}

}  // namespace
