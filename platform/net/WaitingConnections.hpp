#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/OutgoingReply.hpp"

namespace platform {

// An accepted connection between requests: its socket, what it sent of its
// next request so far (and since when), how many requests it has had
// answered, and what is still to be sent of the last reply.
struct OpenConnection {
    int fd = -1;
    std::string received;
    std::chrono::steady_clock::time_point started;  // the first byte of `received`
    std::size_t served = 0;
    bool watched = false;  // known to the event loop already
    // Answered with a refusal and shut for writing: what the peer still
    // sends is dropped, for a moment, so the refusal reaches it before the close.
    bool refused = false;
    OutgoingReply reply;
    bool closeAfterReply = false;

    // Appends bytes read from the socket; the request's clock starts at its first byte.
    void receive(const char* bytes, std::size_t n);
};

// Holds every connection that waits for a request or for its reader, in
// one event loop thread (epoll), so an idle, slowly sending or slowly
// reading client costs a descriptor and a few bytes, never a thread. A
// connection leaves the loop once its request, head and body, is whole
// (RequestFraming); `ready` is then handed it to answer, and park() brings
// it back with its reply, which the loop sends as the reader takes it.
// Only then is its next request looked at, so a connection with one
// waiting queues behind the others for a worker. Also:
// - an idle connection closes after the keep-alive time-out, and a request
//   that started must be whole within the request time-out, however slowly
//   its bytes trickle in and whatever its line endings, and a reply that
//   makes no progress for the send time-out is closed;
// - a head or body past its bound is refused by our own reply and closed,
//   unread;
// - at most `maxConnections` are open at once, counting those being
//   answered: when a new one would pass the cap, the one waiting longest
//   is closed (the new one itself when all others are being answered), so
//   the process's descriptors are never used up.
class WaitingConnections {
public:
    struct Limits {
        std::size_t maxConnections = 0;  // 0: half the process's descriptor limit
        std::chrono::milliseconds keepAlive{5000};
        std::chrono::milliseconds request{10000};  // from a request's first byte to its last
        std::size_t maxBody = 0;                   // the largest request body taken
        std::chrono::milliseconds send{60000};     // the longest a reply may wait for its reader
    };

    using Ready = std::function<void(OpenConnection)>;
    WaitingConnections(Limits limits, Ready ready);
    ~WaitingConnections();
    WaitingConnections(const WaitingConnections&) = delete;
    WaitingConnections& operator=(const WaitingConnections&) = delete;

    // Starts the event loop; false when the system refuses it.
    bool start();
    // Closes every waiting connection and ends the loop; later park() and
    // add() close what they are given.
    void stop();

    // Takes a newly accepted socket.
    void add(int fd);
    // Takes a connection back with its reply, to send what is left of it
    // and then wait for its next request (or close, after a last reply).
    void park(OpenConnection connection);
    // Closes a connection that is not waiting (being answered).
    void close(OpenConnection& connection);

    std::size_t openCount() const { return open_.load(); }
    std::size_t maxConnections() const { return limits_.maxConnections; }
    const Limits& limits() const { return limits_; }
    // Sends our own reply for a refused request, without waiting on the
    // peer, and ends the connection's requests: park() it to close.
    static void refuse(OpenConnection& connection, std::string_view reply);
    // Sends a few bytes of our own (a refusal, "100 Continue") without waiting on the peer.
    static void sendReply(int fd, std::string_view reply);

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        OpenConnection connection;
        Clock::time_point since;     // waiting since: the oldest is closed first
        Clock::time_point deadline;  // closed when it passes
        std::size_t dropped = 0;     // bytes dropped after a refusal
        bool sending = false;        // waits for its reader, not its peer's request
    };
    // How long and how much a refused connection is read before it closes.
    static constexpr std::chrono::milliseconds kDrainTime{1000};
    static constexpr std::size_t kDrainBytes = 256 * 1024;

    void loop();
    void adoptHandedIn();
    void onReadable(int fd);
    void onWritable(int fd);
    void nextRequest(int fd);
    void rearm(int fd);
    void closeExpired();
    void keepUnderCap();
    void watch(OpenConnection connection);
    void drop(int fd);
    Clock::time_point deadlineFor(const OpenConnection& connection, Clock::time_point since) const;
    void wake();

    Limits limits_;
    Ready ready_;
    int epoll_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<std::size_t> open_{0};

    std::mutex mutex_;  // guards handedIn_ and stopped_
    std::vector<OpenConnection> handedIn_;
    bool stopped_ = false;

    // The loop thread's own.
    std::unordered_map<int, Waiting> waiting_;
    Clock::time_point nextDeadline_ = Clock::time_point::max();
};

}  // namespace platform
