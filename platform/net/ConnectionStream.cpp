/*
 * Feeds one request to the parser from memory and gathers its reply. Text writes are appended to
 * the reply. sendFile and sendBytes put bytes into the reply ahead of the library, and the
 * library's matching writes of placeholder bytes are then only counted down in added_, so those
 * bytes are not added twice. Both socket addresses are looked up once and kept.
 */
#include "platform/net/ConnectionStream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace platform {

void ConnectionStream::giveRequest(std::string request) {
    in_ = std::move(request);
    inPos_ = 0;
}

bool ConnectionStream::is_readable() const { return hasInput(); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Once every byte is consumed, read returns 0, which the parser takes as the end of input.
    std::size_t n = std::min(size, in_.size() - inPos_);
    std::memcpy(ptr, in_.data() + inPos_, n);
    inPos_ += n;
    return ssize_t(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // If sendFile adds 4096 bytes, added_ becomes 4096. A following write of 1000 bytes returns
    // 1000 and leaves 3096, and only after those are counted does text reach the reply again.
    if (added_ > 0) {  // these bytes are in the reply already: only counted
        std::size_t n = std::min(size, added_);
        added_ -= n;
        return ssize_t(n);
    }
    reply_.addText(ptr, size);
    return ssize_t(size);
}

void ConnectionStream::sendFile(OutgoingReply::Owner owner, int file, off_t offset, std::size_t length) {
    reply_.addFile(std::move(owner), file, offset, length);
    added_ += length;
}

void ConnectionStream::sendBytes(OutgoingReply::Owner owner, const char* bytes, std::size_t length) {
    reply_.addBytes(std::move(owner), bytes, length);
    added_ += length;
}

// Both ends of a connection stay the same: asked once, then remembered.
void ConnectionStream::address(bool local, std::string& ip, int& port) const {
    auto& known = local ? local_ : remote_;
    if (!known) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int rc = local ? ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The empty pair is stored first, so a failed lookup or a non-IPv4 address is remembered
        // as ("", 0) and never asked again.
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
