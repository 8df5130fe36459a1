// Raw bytes as requests to our connection layer set up as the sample
// server's (bodies up to a few KB, a deadline for each request), sent at
// once and then either ended or left hanging, as a slow client leaves them.
// Whatever the head or body, the server must answer or close within its
// request deadline, never wait on the parser's own read time-out, and
// still answer the next client.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/ConnectionServer.hpp"
#include "tests/fuzz/FuzzHome.hpp"
#include "tests/fuzz/LoopbackExchange.hpp"

namespace {

constexpr auto kRequestTimeout = std::chrono::milliseconds(300);
// Far past the request deadline, far short of the parser's read time-out.
constexpr auto kCloseWait = std::chrono::seconds(10);

struct Served {
    platform::ConnectionServer server;
    std::thread thread;
    int port = -1;

    Served() {
        server.setRequestTimeout(kRequestTimeout);
        server.setMaxBodySize(8 * 1024);
        server.set_read_timeout(60, 0);  // only our own deadline may end a request
        server.set_keep_alive_timeout(1);
        server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        server.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.body.size()), "text/plain");
        });
        port = server.bindAndListen("127.0.0.1", 0);
        if (port <= 0) std::abort();
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

Served& served() {
    static Served* s = new Served();  // stays up for the whole run
    return *s;
}

// Sends on a new connection and waits for the server to close it (false
// when it kept it open past the wait).
bool closedAfter(const std::string& bytes, bool end, std::string* reply = nullptr) {
    return fuzzsupport::closedAfterSending(served().port, bytes, end, kCloseWait, reply, 1u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    served();
    return 0;
}

// The first byte says whether the client ends its side (even) or leaves the
// connection hanging (odd); the rest is what it sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool end = data[0] % 2 == 0;
    if (!closedAfter(fuzzsupport::text(data + 1, size - 1), end)) {
        std::fprintf(stderr, "the server kept a connection open past its deadlines\n");
        std::abort();
    }
    std::string next;
    if (!closedAfter("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", false, &next) ||
        next.rfind("HTTP/1.1 200", 0) != 0) {
        std::fprintf(stderr, "the server no longer answers\n");
        std::abort();
    }
    return 0;
}
