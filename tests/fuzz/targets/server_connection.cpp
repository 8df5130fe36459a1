// Raw bytes on a kept-alive connection to the app's embedded server (the
// one offline playback plays from), through its public interface only: a
// first request keeps the connection alive, the bytes follow on it, then
// the client stops sending. Nothing outside the served folder may ever
// come back, the server must close the connection once the client is done,
// and it must still answer the next client.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/net/HttpServer.hpp"
#include "tests/fuzz/FuzzHome.hpp"
#include "tests/fuzz/LoopbackExchange.hpp"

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

// Sends on one connection, stops sending, and reads until the server
// closes: false when it keeps the connection open past the wait.
bool exchange(const std::string& bytes, std::string& reply) {
    return fuzzsupport::closedAfterSending(served().port, bytes, true, std::chrono::seconds(kReplyWaitSeconds), &reply);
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
