#include "platform/net/ConnectionServer.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/ConnectionStream.hpp"
#include "platform/net/RequestFraming.hpp"
#include "platform/net/WorkerPool.hpp"

namespace platform {

namespace {

// Threads answering requests at once; more requests wait for one.
constexpr std::size_t kMaxWorkers = 256;

// How long a worker waits on a connection for its next request before it
// hands it back to the event loop: a busy client (a player fetching
// segments) sends the next one right after reading a reply, and keeps its
// worker instead of passing through the loop each time.
constexpr std::chrono::milliseconds kLinger{20};

// The connection this worker thread is answering, for sendFile.
thread_local ConnectionStream* currentStream = nullptr;

// The most one sendFile call sends: the library checks between calls
// whether the server is stopping.
constexpr std::size_t kFileSlice = 4 * 1024 * 1024;

// What the library is handed for bytes that sendFile sent already: it
// counts them and hands them to the stream, which drops them unread. Zero
// and never written, so it takes no memory.
char sentBytes[kFileSlice];

}  // namespace

// The library's accept loop hands every accepted socket to a task queue:
// this one passes it on to the waiting connections at once, and ends them
// when the accept loop ends.
class ConnectionServer::HandOff : public httplib::TaskQueue {
public:
    explicit HandOff(ConnectionServer& server) : server_(server) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { server_.stopConnections(); }

private:
    ConnectionServer& server_;
};

ConnectionServer::ConnectionServer() {
    // Accepted connections inherit the option from the listening socket.
    set_tcp_nodelay(true);
    // SO_REUSEADDR only: a restart may bind while old connections linger,
    // but the library's SO_REUSEPORT would let a second server share the
    // port and take half of the first one's clients.
    set_socket_options([this](int fd) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenFd_ = fd;
    });
    new_task_queue = [this] { return new HandOff(*this); };
}

ConnectionServer::~ConnectionServer() { stopConnections(); }

int ConnectionServer::bindAndListen(const std::string& host, int port) {
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound <= 0) return -1;
    // The library listens with a backlog of 5, and a burst of new
    // connections beyond it has its handshakes dropped and retried a second
    // or more later. Listening again on the bound socket only raises the limit.
    if (listenFd_ >= 0) ::listen(listenFd_, SOMAXCONN);
    startConnections();
    return waiting_ ? bound : -1;
}

void ConnectionServer::startConnections() {
    limits_.keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
    workers_ = std::make_unique<WorkerPool>(kMaxWorkers);
    waiting_ = std::make_unique<WaitingConnections>(limits_, [this](OpenConnection connection) {
        workers_->run([this, c = std::move(connection)]() mutable { serve(std::move(c)); });
    });
    if (!waiting_->start()) waiting_.reset();
}

void ConnectionServer::stopConnections() {
    // No connection is handed to a worker after the loop stopped; the
    // workers finish what they were handed and close it.
    if (waiting_) waiting_->stop();
    if (workers_) workers_->shutdown();
}

std::size_t ConnectionServer::openConnections() const { return waiting_ ? waiting_->openCount() : 0; }

std::size_t ConnectionServer::maxConnections() const { return waiting_ ? waiting_->maxConnections() : 0; }

bool ConnectionServer::sendFile(httplib::DataSink& sink, int fd, std::size_t offset, std::size_t length) {
    std::size_t n = std::min(length, kFileSlice);
    // Content providers run on the connection's own thread, within its request.
    return currentStream && currentStream->sendFile(fd, off_t(offset), n) && sink.write(sentBytes, n);
}

bool ConnectionServer::process_and_close_socket(int sock) {
    if (waiting_) {
        waiting_->add(sock);
    } else {
        ::close(sock);
    }
    return true;
}

void ConnectionServer::serve(OpenConnection connection) {
    ConnectionStream stream(connection.fd);
    currentStream = &stream;
    bool keep = true;
    while (keep) {
        // Handed over whole: the request's bytes go to the parser, the rest waits.
        const auto framing = RequestFraming::scan(connection.received, limits_.maxBody);
        stream.giveRequest(connection.received.substr(0, framing.length));
        connection.received.erase(0, framing.length);
        if (!connection.received.empty()) connection.started = std::chrono::steady_clock::now();
        const bool last = ++connection.served >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
        bool closed = false;
        bool ok = process_request(stream, last, closed, nullptr);
        keep = stream.flush() && ok && !closed && !last;
        // A next request that is whole within the linger is answered at
        // once; anything slower waits in the loop.
        if (!keep || !nextRequestArrives(connection, keep)) break;
    }
    currentStream = nullptr;
    if (keep) {
        waiting_->park(std::move(connection));
    } else {
        waiting_->close(connection);
    }
}

bool ConnectionServer::nextRequestArrives(OpenConnection& connection, bool& open) const {
    const auto deadline = std::chrono::steady_clock::now() + kLinger;
    for (;;) {
        const auto framing = RequestFraming::scan(connection.received, limits_.maxBody);
        if (framing.verdict == RequestFraming::Verdict::Whole) return true;
        if (framing.refused()) {
            // The loop drops what still comes, then closes it.
            WaitingConnections::refuse(connection, RequestFraming::refusal(framing.verdict));
            return false;
        }
        if (framing.awaitsContinue) WaitingConnections::sendReply(connection.fd, RequestFraming::kContinue);
        if (svr_sock_ == INVALID_SOCKET) return false;  // stopping
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{connection.fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
        char buffer[16 * 1024];
        ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            connection.receive(buffer, std::size_t(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            open = false;  // the peer left
            return false;
        }
    }
}

}  // namespace platform
