#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/net/WaitingConnections.hpp"

namespace platform {

class WorkerPool;

// cpp-httplib's server with our own connection layer, for the servers that
// answer many kept-alive clients on loopback (the embedded file server and
// the sample API server):
// - connections wait for a request, and replies for their reader, in one
//   event loop (WaitingConnections), not in a thread each: idle, slowly
//   sending or slowly reading clients cannot starve the others of threads;
//   a thread answers a request once it is whole, head and body, and hands
//   the connection back with its reply; a connection's next request then
//   waits its turn behind the others';
// - a request must be whole within the request time-out, a head within
//   16 KB and a body within the body limit (both refused unread past it),
//   an idle connection closes after the keep-alive time-out, a reply whose
//   reader takes nothing for the send time-out is closed, and the open
//   connections are capped, the one waiting longest closed when full;
// - no Nagle stall: a reply's headers and body leave together, and
//   TCP_NODELAY is on;
// - a full listen backlog instead of the library's 5;
// - file bodies go straight from the page cache to the socket (sendFile),
//   and bodies held in memory are sent from where they are (sendBytes).
// Requests are still parsed, routed and answered by the library.
class ConnectionServer : public httplib::Server {
public:
    ConnectionServer();
    ~ConnectionServer() override;

    // Before listening. 0 connections: half the process's descriptor limit.
    void setMaxConnections(std::size_t count) { limits_.maxConnections = count; }
    // From a request's first byte to its last, head and body.
    void setRequestTimeout(std::chrono::milliseconds timeout) { limits_.request = timeout; }
    // The largest request body taken (default 0: none; 413 past it).
    void setMaxBodySize(std::size_t bytes) { limits_.maxBody = bytes; }
    // The longest a reply waits for its reader to take more (default 60 s).
    void setSendTimeout(std::chrono::milliseconds timeout) { limits_.send = timeout; }

    // Binds host:port (0: any free port) and listens with a full backlog;
    // the port bound, or -1.
    int bindAndListen(const std::string& host, int port);

    // Connections open now (waiting or being answered); 0 when not listening.
    std::size_t openConnections() const;
    // The cap on open connections while listening.
    std::size_t maxConnections() const;

    // For a content provider: adds up to `length` bytes of the open file
    // `fd` from `offset` as the reply's next bytes, sent with sendfile as
    // the reader takes them (a file that ends early ends the connection),
    // and accounts for them in `sink`; `owner` keeps `fd` open until then.
    // False when it is called outside a request.
    static bool sendFile(httplib::DataSink& sink, std::shared_ptr<const void> owner, int fd, std::size_t offset,
                         std::size_t length);
    // The same for bytes held in memory, alive while `owner` is (none: for
    // as long as the server runs); they are never copied.
    static bool sendBytes(httplib::DataSink& sink, std::shared_ptr<const void> owner, const char* bytes,
                          std::size_t length);

protected:
    bool process_and_close_socket(int sock) override;

private:
    class HandOff;

    void startConnections();
    void stopConnections();
    void serve(OpenConnection connection);

    int listenFd_ = -1;
    WaitingConnections::Limits limits_;
    std::unique_ptr<WaitingConnections> waiting_;
    std::unique_ptr<WorkerPool> workers_;
};

}  // namespace platform
