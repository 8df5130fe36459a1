/*
 * Sends bytes to a loopback port, optionally half-closes, then reads until the peer closes or
 * resets or the wait runs out, and reports whether it closed. Reply bytes can be collected into a
 * caller's string. A failed connect reports not closed.
 */
#include "tests/fuzz/LoopbackExchange.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace fuzzsupport {

bool closedAfterSending(int port, const std::string& bytes, bool endSending, std::chrono::milliseconds wait,
                        std::string* reply, std::size_t replyCap) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (endSending) ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[16384];
        for (;;) {
            // Rounding up means that a remaining fraction of a millisecond still polls instead of
            // ending the wait.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;  // still open at the end of the wait
            ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                // The cap is checked before appending, so the reply can exceed it by up to one 16
                // KiB read.
                if (reply && reply->size() < replyCap) reply->append(buffer, std::size_t(got));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // A zero-byte read is an orderly close, and a reset also counts as closed; any other
            // error counts as not closed.
            closed = got == 0 || errno == ECONNRESET;
            break;
        }
    }
    ::close(fd);
    return closed;
}

}  // namespace fuzzsupport
