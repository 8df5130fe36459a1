#pragma once
#include <httplib.h>

#include <cstddef>
#include <string>

namespace platform {

// cpp-httplib's server with our own connection layer, for the servers that
// answer many kept-alive clients on loopback (the embedded file server and
// the sample API server):
// - one worker thread per open connection (the pool grows up to 256), so a
//   kept-alive client never waits for another one to go idle;
// - no Nagle stall: a reply's headers and body leave together, and
//   TCP_NODELAY is on;
// - a full listen backlog instead of the library's 5;
// - file bodies go straight from the page cache to the socket (sendFile);
// - an idle kept-alive connection is let go after the keep-alive time-out,
//   or within a tenth of a second once the server stops.
// Requests are still parsed, routed and answered by the library.
class ConnectionServer : public httplib::Server {
public:
    ConnectionServer();

    // Binds host:port (0: any free port) and listens with a full backlog;
    // the port bound, or -1.
    int bindAndListen(const std::string& host, int port);

    // For a content provider: sends up to `length` bytes of the open file
    // `fd` from `offset` as the reply's next bytes, and accounts for them in
    // `sink`, with sendfile on the connection being answered. False when the
    // peer is gone, the file ended early, or it is called outside a request.
    static bool sendFile(httplib::DataSink& sink, int fd, std::size_t offset, std::size_t length);

protected:
    bool process_and_close_socket(int sock) override;

private:
    bool awaitRequest(int sock) const;

    int listenFd_ = -1;
};

}  // namespace platform
