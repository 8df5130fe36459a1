#include "platform/net/ConnectionServer.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/ConnectionStream.hpp"
#include "platform/net/RequestFraming.hpp"
#include "platform/net/WorkerPool.hpp"

namespace platform {

namespace {

// Threads answering requests at once; more requests wait for one. A
// worker only builds a reply: the event loop sends it.
constexpr std::size_t kMaxWorkers = 256;

// The connection this worker thread is answering, for sendFile.
thread_local ConnectionStream* currentStream = nullptr;

// The most one sendFile or sendBytes call adds: the library checks between
// calls whether the server is stopping.
constexpr std::size_t kFileSlice = 4 * 1024 * 1024;

// What the library is handed for bytes that sendFile or sendBytes added
// already: it counts them and hands them to the stream, which drops them
// unread. Zero and never written, so it takes no memory.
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

bool ConnectionServer::sendFile(httplib::DataSink& sink, std::shared_ptr<const void> owner, int fd, std::size_t offset,
                                std::size_t length) {
    std::size_t n = std::min(length, kFileSlice);
    // Content providers run on the connection's own worker, within its request.
    if (!currentStream) return false;
    currentStream->sendFile(std::move(owner), fd, off_t(offset), n);
    return sink.write(sentBytes, n);
}

bool ConnectionServer::sendBytes(httplib::DataSink& sink, std::shared_ptr<const void> owner, const char* bytes,
                                 std::size_t length) {
    std::size_t n = std::min(length, kFileSlice);
    if (!currentStream) return false;
    currentStream->sendBytes(std::move(owner), bytes, n);
    return sink.write(sentBytes, n);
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
    // Handed over whole: the request's bytes go to the parser, the rest waits.
    const auto framing = RequestFraming::scan(connection.received, limits_.maxBody);
    std::string request = connection.received.substr(0, framing.length);
    connection.received.erase(0, framing.length);
    // A next request sent along with this one: its clock starts now.
    if (!connection.received.empty()) connection.started = std::chrono::steady_clock::now();
    RequestFraming::normaliseConnection(request);
    ConnectionStream stream(connection.fd);
    stream.giveRequest(std::move(request));
    const bool last = ++connection.served >= std::size_t(keep_alive_max_count_) || svr_sock_ == INVALID_SOCKET;
    bool closed = false;
    currentStream = &stream;
    const bool ok = process_request(stream, last, closed, nullptr);
    currentStream = nullptr;
    connection.reply = stream.takeReply();
    connection.closeAfterReply = !ok || closed || last;
    // What the socket takes now leaves at once; the loop sends the rest as
    // the reader takes it, and then reads the next request.
    bool progressed = false;
    const auto sent = connection.reply.send(connection.fd, progressed);
    if (sent == OutgoingReply::Result::Failed ||
        (sent == OutgoingReply::Result::Done && connection.closeAfterReply)) {
        return waiting_->close(connection);
    }
    waiting_->park(std::move(connection));
}

}  // namespace platform
