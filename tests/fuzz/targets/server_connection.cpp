// Raw bytes on a kept-alive connection to the app's embedded server (the
// one offline playback plays from), through its public interface only: a
// first request keeps the connection alive, the bytes follow on it, then
// the client stops sending. Nothing outside the served folder may ever
// come back, the server must close the connection once the client is done,
// and it must still answer the next client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/net/HttpServer.hpp"
#include "tests/fuzz/FuzzHome.hpp"

namespace {

const std::string kSecret = "SECRET-OUTSIDE-THE-ROOT-7f3a";
constexpr int kReplyWaitSeconds = 10;  // far beyond any answer on the loopback

struct Served {
    platform::HttpServer server;
    std::uint16_t port = 0;

    Served() {
        const auto& home = fuzzsupport::appHome();
        const auto root = home / "root";
        std::filesystem::create_directories(root / "abc");
        std::ofstream(root / "abc" / "index.m3u8") << "#EXTM3U\n#EXTINF:10,\n0.ts\n#EXT-X-ENDLIST\n";
        std::ofstream(root / "abc" / "0.ts") << std::string(5000, 'G');
        std::ofstream(home / "secret.txt") << kSecret;
        server.setDocumentRoot(root);
        if (!server.start()) std::abort();
        port = server.listeningPort();
    }
};

Served& served() {
    static Served* s = new Served();  // stays up for the whole run
    return *s;
}

// Sends `bytes` on one connection, stops sending, and reads until the
// server closes. False when it keeps the connection open past the wait.
// A signal (libFuzzer's own alarm) interrupts a wait without ending it.
bool exchange(const std::string& bytes, std::string& reply) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(served().port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReplyWaitSeconds);
        char buffer[16384];
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;  // still open at the end of the wait
            ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                if (reply.size() < (4u << 20)) reply.append(buffer, std::size_t(got));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            closed = got == 0 || errno == ECONNRESET;
            break;
        }
    }
    ::close(fd);
    return closed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    served();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes = "GET /abc/index.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    bytes += fuzzsupport::text(data, size);
    std::string reply;
    if (!exchange(bytes, reply)) {
        std::fprintf(stderr, "the server kept the connection open after the client was done\n");
        std::abort();
    }
    if (reply.find(kSecret) != std::string::npos) {
        std::fprintf(stderr, "the server sent a file from outside its folder\n");
        std::abort();
    }
    std::string next;
    if (!exchange("GET /abc/0.ts HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", next) ||
        next.rfind("HTTP/1.1 200", 0) != 0) {
        std::fprintf(stderr, "the server no longer answers\n");
        std::abort();
    }
    return 0;
}
