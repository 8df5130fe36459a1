#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <utility>

namespace platform {

// A connection's stream for requests that arrived whole: the parser reads
// one request's bytes, head and body, from memory and finds its end after
// them, so a worker never waits on the peer for a request. It gathers what
// a reply writes so its headers and body leave in one send (the library's
// own stream sends them apart, each after two polls). The socket blocks,
// with the library's write time-out set on it.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(int fd) : fd_(fd) {}

    bool hasInput() const { return inPos_ < in_.size(); }
    // The next request's bytes; what the parser leaves of them (a body no
    // route reads) is dropped with them.
    void giveRequest(std::string request);

    bool is_readable() const override;
    bool is_writable() const override { return true; }  // a failed send ends the connection
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;

    // Sends what the reply wrote; false when the peer is gone.
    bool flush(int flags = 0);
    // Sends `length` bytes of `file` from `offset` after what is gathered,
    // and takes the next `length` bytes written as these.
    bool sendFile(int file, off_t offset, std::size_t length);

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    int socket() const override { return fd_; }

private:
    static constexpr std::size_t kOutLimit = 64 * 1024;

    bool sendAll(const char* ptr, std::size_t size, int flags);
    void address(bool local, std::string& ip, int& port) const;

    int fd_;
    std::string in_;
    std::size_t inPos_ = 0;
    std::string out_;
    std::size_t sent_ = 0;
    mutable std::optional<std::pair<std::string, int>> remote_;
    mutable std::optional<std::pair<std::string, int>> local_;
};

}  // namespace platform
