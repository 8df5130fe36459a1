#include "platform/net/ConnectionStream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

void ConnectionStream::giveRequest(std::string request) {
    in_ = std::move(request);
    inPos_ = 0;
}

bool ConnectionStream::is_readable() const { return hasInput(); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    std::size_t n = std::min(size, in_.size() - inPos_);
    std::memcpy(ptr, in_.data() + inPos_, n);
    inPos_ += n;
    return ssize_t(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (sent_ > 0) {  // these bytes left by sendFile already: only counted
        std::size_t n = std::min(size, sent_);
        sent_ -= n;
        return ssize_t(n);
    }
    if (out_.size() + size > kOutLimit && !flush()) return -1;
    if (size >= kOutLimit) return sendAll(ptr, size, 0) ? ssize_t(size) : -1;
    out_.append(ptr, size);
    return ssize_t(size);
}

bool ConnectionStream::flush(int flags) {
    bool ok = sendAll(out_.data(), out_.size(), flags);
    out_.clear();
    return ok;
}

bool ConnectionStream::sendFile(int file, off_t offset, std::size_t length) {
    // The headers wait for the body's first bytes, as with TCP_CORK.
    if (!out_.empty() && !flush(MSG_MORE)) return false;
    std::size_t left = length;
    while (left > 0) {
        ssize_t n = ::sendfile(fd_, file, &offset, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the peer is gone or stopped reading, or the file shrank
        left -= std::size_t(n);
    }
    sent_ = length;
    return true;
}

bool ConnectionStream::sendAll(const char* ptr, std::size_t size, int flags) {
    while (size > 0) {
        ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL | flags);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ptr += n;
        size -= std::size_t(n);
    }
    return true;
}

// Both ends of a connection stay the same: asked once, then remembered.
void ConnectionStream::address(bool local, std::string& ip, int& port) const {
    auto& known = local ? local_ : remote_;
    if (!known) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int rc = local ? ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        known.emplace("", 0);
        if (rc == 0 && addr.ss_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&addr);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            known.emplace(text, ntohs(in->sin_port));
        }
    }
    ip = known->first;
    port = known->second;
}

}  // namespace platform
