/*
 * Opens a blocking TCP socket, applies the optional buffer and time-out options, then connects to
 * the loopback address.
 */
#include "tests/support/LoopbackConnection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

int connectToLoopback(int port, int receiveBuffer, std::chrono::seconds receiveTimeout) {
    // SOCK_CLOEXEC keeps the socket out of any child process.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (receiveTimeout.count() > 0) {
        // Only whole seconds are set; the microseconds stay 0.
        timeval limit{time_t(receiveTimeout.count()), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a failed connect the socket is closed, so the caller never owns a descriptor for -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace testsupport
