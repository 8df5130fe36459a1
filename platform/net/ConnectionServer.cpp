#include "platform/net/ConnectionServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Each connection holds one worker for as long as it stays open, so the
// pool grows with the open connections (up to kMaxWorkers) instead of making
// the ninth kept-alive client wait for one of eight to go idle; workers stay
// until the server stops.
class ConnectionWorkers : public httplib::TaskQueue {
public:
    static constexpr std::size_t kMaxWorkers = 256;

    ~ConnectionWorkers() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(fn));
            if (idle_ < jobs_.size() && threads_.size() < kMaxWorkers) {
                threads_.emplace_back([this] { work(); });
            }
        }
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping, and every accepted connection served
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;  // grows under the mutex; joined by shutdown() only
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// A connection's stream: reads through a buffer, and gathers what a reply
// writes so its headers and body leave in one send (the library's own
// stream sends them apart, each after two polls). The socket blocks, with
// the library's read and write time-outs set on it.
class ConnectionStream : public httplib::Stream {
public:
    // `readTimeoutMs`: the server's read time-out, for a request that started.
    ConnectionStream(int fd, int readTimeoutMs) : fd_(fd), readTimeoutMs_(readTimeoutMs) {}

    bool hasInput() const { return inPos_ < inEnd_; }

    bool is_readable() const override {
        if (hasInput()) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, readTimeoutMs_) > 0;
    }
    bool is_writable() const override { return true; }  // a failed send ends the connection

    ssize_t read(char* ptr, size_t size) override {
        if (!hasInput()) {
            if (size >= sizeof in_) return receive(ptr, size);
            ssize_t n = receive(in_, sizeof in_);
            if (n <= 0) return n;
            inPos_ = 0;
            inEnd_ = std::size_t(n);
        }
        std::size_t n = std::min(size, inEnd_ - inPos_);
        std::memcpy(ptr, in_ + inPos_, n);
        inPos_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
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

    // Sends what the reply wrote; false when the peer is gone.
    bool flush(int flags = 0) {
        bool ok = sendAll(out_.data(), out_.size(), flags);
        out_.clear();
        return ok;
    }

    // Sends `length` bytes of `file` from `offset` after what is gathered,
    // and takes the next `length` bytes written as these.
    bool sendFile(int file, off_t offset, std::size_t length) {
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

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    int socket() const override { return fd_; }

private:
    static constexpr std::size_t kOutLimit = 64 * 1024;

    ssize_t receive(char* ptr, size_t size) {
        for (;;) {
            ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    bool sendAll(const char* ptr, std::size_t size, int flags) {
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
    void address(bool local, std::string& ip, int& port) const {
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

    int fd_;
    int readTimeoutMs_;
    char in_[16 * 1024];
    std::size_t inPos_ = 0;
    std::size_t inEnd_ = 0;
    std::string out_;
    std::size_t sent_ = 0;
    mutable std::optional<std::pair<std::string, int>> remote_;
    mutable std::optional<std::pair<std::string, int>> local_;
};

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

ConnectionServer::ConnectionServer() {
    // Accepted connections inherit the option from the listening socket.
    set_tcp_nodelay(true);
    set_socket_options([this](int fd) {
        httplib::default_socket_options(fd);
        listenFd_ = fd;
    });
    new_task_queue = [] { return new ConnectionWorkers(); };
}

int ConnectionServer::bindAndListen(const std::string& host, int port) {
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of 5, and a burst of new
    // connections beyond it has its handshakes dropped and retried a second
    // or more later. Listening again on the bound socket only raises the limit.
    if (bound > 0 && listenFd_ >= 0) ::listen(listenFd_, SOMAXCONN);
    return bound > 0 ? bound : -1;
}

bool ConnectionServer::sendFile(httplib::DataSink& sink, int fd, std::size_t offset, std::size_t length) {
    std::size_t n = std::min(length, kFileSlice);
    // Content providers run on the connection's own thread, within its request.
    return currentStream && currentStream->sendFile(fd, off_t(offset), n) && sink.write(sentBytes, n);
}

bool ConnectionServer::process_and_close_socket(int sock) {
    ConnectionStream stream(sock, int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000));
    currentStream = &stream;
    bool ok = true;
    for (std::size_t served = 0; ok; ++served) {
        if (!stream.hasInput() && !awaitRequest(sock)) break;
        const bool last = served + 1 >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
        bool closed = false;
        ok = process_request(stream, last, closed, nullptr);
        ok = stream.flush() && ok && !closed && !last;
    }
    currentStream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

bool ConnectionServer::awaitRequest(int sock) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        pollfd p{sock, POLLIN, 0};
        int n = ::poll(&p, 1, 100);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
}

}  // namespace platform
