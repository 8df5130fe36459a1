#include "platform/net/ConnectionServer.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HostileClients.hpp"
#include "tests/support/LoopbackConnection.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::closedByPeer;
using testsupport::connectToLoopback;
using testsupport::HostileClients;

// Sends `bytes` on a new connection to 127.0.0.1:port and keeps it open,
// sending nothing more; what the server sent until it closed the connection.
std::string replyUntilClosed(int port, const std::string& bytes) {
    int fd = connectToLoopback(port, 0, 30s);  // far past any deadline under test
    if (fd < 0) return "";
    std::string reply;
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, std::size_t(n));
        if (errno == EAGAIN || errno == EWOULDBLOCK) reply += "<still open>";
    }
    ::close(fd);
    return reply;
}

// A new connection to 127.0.0.1:port that reads at most a few KB ahead.
int smallReader(int port) { return connectToLoopback(port, 4096, 30s); }

bool sendAll(int fd, const std::string& bytes) { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

std::string readToEnd(int fd) {
    std::string got;
    char buffer[64 * 1024];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, std::size_t(n));
    return got;
}

// The body of /big: 16 MiB held in memory, sent from where it is.
const std::string& bigBody() {
    static const std::string body = [] {
        std::string s(16u << 20, '\0');
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = char((i * 7919) >> 8);
        return s;
    }();
    return body;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ConnectionServerTest : public ::testing::Test {
protected:
    void start(std::size_t maxConnections, std::chrono::milliseconds requestTimeout, int keepAliveSeconds = 60) {
        server.setMaxConnections(maxConnections);
        server.setRequestTimeout(requestTimeout);
        server.setMaxBodySize(64);
        server.set_keep_alive_timeout(keepAliveSeconds);  // by default, only the limits under test close a connection
        server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(bigBody().size(), "application/octet-stream",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return platform::ConnectionServer::sendBytes(sink, nullptr, bigBody().data() + offset, length);
                                     });
        });
        // 1 GiB, more than any socket buffers hold: /big's bytes over and over.
        server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(std::size_t(1) << 30, "application/octet-stream",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::size_t at = offset % bigBody().size();
                                         return platform::ConnectionServer::sendBytes(
                                             sink, nullptr, bigBody().data() + at, std::min(length, bigBody().size() - at));
                                     });
        });
        server.Get("/n", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::to_string(answered++), "text/plain");
        });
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
    std::atomic<int> answered{0};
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

// An idle connection closes at its keep-alive time: alone, with no other
// deadline to wake the loop, and when the loop has nothing else to do once
// an earlier deadline closed another connection.
TEST_F(ConnectionServerTest, AnIdleConnectionClosesAtItsKeepAliveTimeWithNothingElseGoingOn) {
    start(0, 1s, 4);
    {
        HostileClients alone(port, 1, 0);
        ASSERT_EQ(alone.connected(), 1u);
        EXPECT_TRUE(closedByPeer(alone.idle()[0], 30s));
    }
    HostileClients clients(port, 1, 1, 100ms);
    ASSERT_EQ(clients.connected(), 2u);
    EXPECT_TRUE(closedByPeer(clients.slow()[0], 30s));
    EXPECT_FALSE(closedByPeer(clients.idle()[0], 0ms));
    EXPECT_TRUE(closedByPeer(clients.idle()[0], 30s));
}

// A request's deadline counts from its first byte, not from when its
// connection began to wait: a request begun after an idle spell longer
// than the request time-out, and whole soon after, is answered.
TEST_F(ConnectionServerTest, ARequestsDeadlineCountsFromItsFirstByteNotFromTheIdleBeforeIt) {
    start(0, 2s);
    int fd = connectToLoopback(port, 0, 30s);
    ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(2500ms);  // idle, well within the keep-alive time
    ASSERT_TRUE(sendAll(fd, "GET /ping HTTP/1.1\r\n"));
    std::this_thread::sleep_for(100ms);  // read as a request under way before the rest comes
    sendAll(fd, "Connection: close\r\n\r\n");
    const std::string reply = readToEnd(fd);
    ::close(fd);
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(count(reply, "pong"), 1u);
}

// Full: the connection waiting longest makes room, never the new request,
// and the open connections stay within the cap: as many as the cap stay
// open, and one more closes exactly one.
TEST_F(ConnectionServerTest, AtTheCapTheConnectionWaitingLongestIsClosed) {
    start(8, 10s);
    {
        // A request the server answers and then closes itself: it counts
        // while it is answered, and no longer once the reply has ended.
        auto pingOnce = [this] { return replyUntilClosed(port, "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n").rfind("HTTP/1.1 200", 0) == 0; };
        HostileClients atTheCap(port, 7, 0);
        ASSERT_EQ(atTheCap.connected(), 7u);
        EXPECT_TRUE(pingOnce());  // the eighth
        EXPECT_EQ(atTheCap.closedByServer(), 0u);
        HostileClients oneMore(port, 1, 0);
        EXPECT_TRUE(pingOnce());  // the ninth
        EXPECT_TRUE(closedByPeer(atTheCap.idle().front(), 30s));
        EXPECT_EQ(atTheCap.closedByServer() + oneMore.closedByServer(), 1u);
    }
    HostileClients clients(port, 20, 0);
    ASSERT_EQ(clients.connected(), 20u);
    EXPECT_TRUE(pingAnswered());
    EXPECT_LE(server.openConnections(), 8u);
    EXPECT_EQ(server.maxConnections(), 8u);
    EXPECT_TRUE(closedByPeer(clients.idle().front(), 30s));
    EXPECT_FALSE(closedByPeer(clients.idle().back(), 0ms));
    EXPECT_GE(clients.closedByServer(), 12u);
}

// Each request is read by our own code before the parser sees it: a head
// or a body past its bound is refused unread, a head counts as whole only
// as the parser reads it (an empty CRLF line), and a request that is not
// whole by its deadline is closed, whatever arrived of it.
TEST_F(ConnectionServerTest, RequestsPastTheirBoundsOrDeadlineAreRefusedOrClosed) {
    start(0, 1s);
    const std::string manyLines = [] {
        std::string head = "GET /ping HTTP/1.1\r\n";
        while (head.size() < 24 * 1024) head += "X: a\r\n";
        return head;
    }();
    struct Case {
        const char* what;
        std::string sent;
        std::string status;  // the reply's first line; empty: closed without a reply
        std::size_t answers = 0;
        std::string body;
    } cases[] = {
        {"a head ended by bare newlines", "GET /ping HTTP/1.1\r\nHost: x\n\n", ""},
        {"a bare-newline line before the end", "GET /ping HTTP/1.1\r\nX: a\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", 1, "pong"},
        {"header lines past the head limit", manyLines + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"header lines that never end", manyLines, "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a body past the limit", "POST /echo HTTP/1.1\r\nContent-Length: 1500000000\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
        {"a chunked body", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", "HTTP/1.1 400 Bad Request"},
        {"a length that is not a number", "POST /echo HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", "HTTP/1.1 400 Bad Request"},
        {"a body that never ends", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nhello", ""},
        {"a body awaited after its head", "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n",
         "HTTP/1.1 100 Continue"},
        {"a whole body", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", "HTTP/1.1 200 OK", 1, "hello"},
        {"whitespace before a colon", "POST /echo HTTP/1.1\r\nTransfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\nhello",
         "HTTP/1.1 400 Bad Request"},
        {"HTTP/1.0 kept alive in lower case",
         "GET /ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /ping HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK",
         2, "pong"},
        {"more requests than a connection takes (5)", [] {
             std::string seven;
             for (int i = 0; i < 7; ++i) seven += "GET /ping HTTP/1.1\r\n\r\n";
             return seven;
         }(), "HTTP/1.1 200 OK", 5, "pong"},
        {"a body no route reads, then the next request",
         "GET /ping HTTP/1.1\r\nContent-Length: 7\r\n\r\nGET /x GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK", 2,
         "pong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = replyUntilClosed(port, c.sent);
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status);
        if (c.answers > 0) {
            EXPECT_EQ(count(reply, "HTTP/1.1 "), c.answers);
            EXPECT_EQ(count(reply, c.body), c.answers);
        }
    }
    EXPECT_TRUE(pingAnswered());
}

// More readers than the server has threads, each taking nothing of a large
// reply, hold none of them: a request is answered all the same, and a
// reader that reads on gets every reply it asked for, byte for byte.
TEST_F(ConnectionServerTest, ReadersThatTakeNothingHoldNoThread) {
    start(0, 10s);
    std::vector<int> readers;
    for (int i = 0; i < 300; ++i) {
        int fd = smallReader(port);
        ASSERT_GE(fd, 0);
        readers.push_back(fd);
        ASSERT_TRUE(sendAll(fd, "GET /big HTTP/1.1\r\n\r\nGET /big HTTP/1.1\r\nConnection: close\r\n\r\n"));
    }
    EXPECT_TRUE(pingAnswered());
    const std::string got = readToEnd(readers.front());
    const std::size_t firstBody = got.find("\r\n\r\n") + 4;
    const std::size_t secondHead = firstBody + bigBody().size();
    const std::size_t secondBody = got.find("\r\n\r\n", secondHead) + 4;
    EXPECT_TRUE(got.compare(firstBody, bigBody().size(), bigBody()) == 0);
    EXPECT_EQ(got.compare(secondHead, 15, "HTTP/1.1 200 OK"), 0);
    EXPECT_EQ(got.size(), secondBody + bigBody().size());
    EXPECT_TRUE(got.compare(secondBody, bigBody().size(), bigBody()) == 0);
    for (int fd : readers) ::close(fd);
}

// A reply whose reader takes nothing for the send time-out is closed.
TEST_F(ConnectionServerTest, AReplyThatMakesNoProgressClosesAtItsSendTimeout) {
    server.setSendTimeout(1s);
    start(0, 10s);
    int fd = smallReader(port);
    ASSERT_TRUE(sendAll(fd, "GET /huge HTTP/1.1\r\n\r\n"));
    for (int i = 0; i < 3000 && server.openConnections() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.openConnections(), 0u);
    EXPECT_LT(readToEnd(fd).size(), std::size_t(1) << 30);  // what was under way, then the end
    ::close(fd);
    EXPECT_TRUE(pingAnswered());
}

// Connections that always have a next request waiting, as many as the
// server has threads, keep none of them: a new connection's request queues
// behind the next requests of the others, not behind all of them.
TEST_F(ConnectionServerTest, ANextRequestQueuesBehindTheOtherConnections) {
    server.set_keep_alive_max_count(1000);
    start(0, 10s);
    std::string batch;
    for (int i = 0; i < 100; ++i) batch += "GET /n HTTP/1.1\r\n\r\n";
    std::vector<int> busy;
    for (int i = 0; i < 256; ++i) {
        int fd = smallReader(port);
        ASSERT_GE(fd, 0);
        busy.push_back(fd);
    }
    for (int fd : busy) ASSERT_TRUE(sendAll(fd, batch));
    const std::string reply = replyUntilClosed(port, "GET /n HTTP/1.1\r\nConnection: close\r\n\r\n");
    const int turn = std::stoi(reply.substr(reply.find("\r\n\r\n") + 4));
    EXPECT_LT(turn, 256 * 100 / 2) << "answered after " << turn << " requests of the busy connections";
    for (int fd : busy) ::close(fd);
}

}  // namespace
