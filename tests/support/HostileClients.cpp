/*
 * Opens loopback connections that never finish a request. The constructor connects the idle and
 * the slow sockets and sends each slow one its opening. It then starts one thread that trickles a
 * byte to every slow socket per interval until the destructor sets stop_, joins it and closes
 * every socket. closedByServer polls every socket without waiting.
 */
#include "tests/support/HostileClients.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/LoopbackConnection.hpp"

namespace testsupport {

namespace {

// Never ends: the name grows for as long as bytes are sent.
const std::string kEndlessHeader = "GET /index.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";

}  // namespace

HostileClients::HostileClients(int port, std::size_t idle, std::size_t slow, std::chrono::milliseconds interval,
                               const std::string& opening) {
    for (std::size_t i = 0; i < idle; ++i) {
        // A refused connection is dropped, so connected() can be below idle + slow.
        if (int fd = connectToLoopback(port); fd >= 0) idle_.push_back(fd);
    }
    for (std::size_t i = 0; i < slow; ++i) {
        if (int fd = connectToLoopback(port); fd >= 0) {
            if (!opening.empty()) ::send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
            slow_.push_back(fd);
        }
    }
    // The thread starts only after both lists are filled. They never change after that, so it
    // reads slow_ without a lock.
    trickler_ = std::thread([this, interval] { trickle(interval); });
}

HostileClients::~HostileClients() {
    // trickle checks stop_ every 10 ms, so the join waits about that long at most.
    stop_ = true;
    trickler_.join();
    for (int fd : idle_) ::close(fd);
    for (int fd : slow_) ::close(fd);
}

void HostileClients::trickle(std::chrono::milliseconds interval) {
    for (std::size_t sent = 0; !stop_; ++sent) {
        // The header's bytes go first, then 'x' forever, so the header name never ends.
        const char byte = sent < kEndlessHeader.size() ? kEndlessHeader[sent] : 'x';
        // MSG_DONTWAIT drops a byte rather than block when the send buffer is full. MSG_NOSIGNAL
        // avoids SIGPIPE once the server has closed.
        for (int fd : slow_) ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        for (auto waited = std::chrono::milliseconds(0); waited < interval && !stop_; waited += std::chrono::milliseconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

std::size_t HostileClients::closedByServer() const {
    std::size_t closed = 0;
    for (const auto* list : {&idle_, &slow_}) {
        for (int fd : *list) closed += closedByPeer(fd, std::chrono::milliseconds(0)) ? 1 : 0;
    }
    return closed;
}

bool closedByPeer(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(limit.count())) <= 0) return false;
    char byte;
    ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    // The peek leaves data unread. 0 means an orderly close and a real error means a reset, while
    // pending data (n > 0) means the connection is still open.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace testsupport
