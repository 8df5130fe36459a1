#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/net/OutgoingReply.hpp"

namespace platform {

// A connection's stream for one request that arrived whole: the parser
// reads its bytes, head and body, from memory and finds its end after
// them, and what the reply writes is gathered into an OutgoingReply (file
// ranges and borrowed bytes only pointed at), which the event loop sends
// as the reader takes it. A worker never waits on the peer, either way.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(int fd) : fd_(fd) {}

    bool hasInput() const { return inPos_ < in_.size(); }
    // The request's bytes; what the parser leaves of them (a body no route
    // reads) is dropped with them.
    void giveRequest(std::string request);

    bool is_readable() const override;
    bool is_writable() const override { return true; }  // a failed send ends the connection later
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;

    // Adds `length` bytes of the open `file` from `offset` to the reply,
    // and takes the next `length` bytes written as these.
    void sendFile(OutgoingReply::Owner owner, int file, off_t offset, std::size_t length);
    // The same for bytes held elsewhere, alive while `owner` is (none: for
    // as long as the server runs).
    void sendBytes(OutgoingReply::Owner owner, const char* bytes, std::size_t length);
    // What the reply wrote, to send.
    OutgoingReply takeReply() { return std::move(reply_); }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    int socket() const override { return fd_; }

private:
    void address(bool local, std::string& ip, int& port) const;

    int fd_;
    std::string in_;
    std::size_t inPos_ = 0;
    OutgoingReply reply_;
    std::size_t added_ = 0;  // bytes added by sendFile or sendBytes, still to be written
    mutable std::optional<std::pair<std::string, int>> remote_;
    mutable std::optional<std::pair<std::string, int>> local_;
};

}  // namespace platform
