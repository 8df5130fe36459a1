/*
 * Keeps accepted connections between requests on one epoll thread and hands each whole request to
 * the ready callback. add() and park() queue connections under the mutex and wake the loop through
 * an eventfd. The loop adopts them and watches each socket one-shot: for reading, or for writing
 * while a reply is left. After each read it rescans the buffered bytes with RequestFraming. Only
 * the loop thread touches waiting_ and nextDeadline_, while open_ counts each socket from add()
 * until close(), including those out with a worker.
 */
#include "platform/net/WaitingConnections.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/RequestFraming.hpp"

namespace platform {

namespace {

// A limit that is unlimited or cannot be read gives 4096; otherwise half the soft limit, never
// under 16: 1024 gives 512, and 20 gives 16.
std::size_t halfTheDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return std::max<std::size_t>(16, std::size_t(limit.rlim_cur) / 2);
}

void closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace

WaitingConnections::WaitingConnections(Limits limits, Ready ready) : limits_(limits), ready_(std::move(ready)) {
    if (limits_.maxConnections == 0) limits_.maxConnections = halfTheDescriptorLimit();
}

// stop() joins the loop thread first, so neither descriptor is closed while epoll_wait may still
// use it.
WaitingConnections::~WaitingConnections() {
    stop();
    if (epoll_ >= 0) ::close(epoll_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void OpenConnection::receive(const char* bytes, std::size_t n) {
    if (received.empty()) started = std::chrono::steady_clock::now();
    received.append(bytes, n);
}

void WaitingConnections::sendReply(int fd, std::string_view reply) {
    [[maybe_unused]] auto n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// received is cleared so the refused bytes are not scanned again; later bytes from the peer are
// only counted and discarded.
void WaitingConnections::refuse(OpenConnection& connection, std::string_view reply) {
    sendReply(connection.fd, reply);
    ::shutdown(connection.fd, SHUT_WR);
    connection.refused = true;
    connection.received.clear();
}

// On failure no thread starts, and any descriptor already made is closed by the destructor.
bool WaitingConnections::start() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wakeFd_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) return false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

// stopped_ is set before the join, so add() and park() close what they get from then on. The loop
// drops its watched connections itself; what was handed in but never adopted is closed here.
void WaitingConnections::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    std::vector<OpenConnection> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(handedIn_);
    }
    for (auto& c : left) close(c);
}

void WaitingConnections::add(int fd) {
    // Replies go out as the reader takes them: sendfile waits on nothing
    // only when the socket itself does not block.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    OpenConnection connection;
    connection.fd = fd;
    // Counted at once, before the loop adopts it, so keepUnderCap includes the new socket.
    ++open_;
    park(std::move(connection));
}

void WaitingConnections::park(OpenConnection connection) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            handedIn_.push_back(std::move(connection));
            // Moving copies the int descriptor, so it is set to -1 to tell the check below that
            // the queue took the socket.
            connection.fd = -1;
        }
    }
    if (connection.fd >= 0) return close(connection);
    wake();
}

void WaitingConnections::close(OpenConnection& connection) {
    // A second call does nothing, so open_ drops only once per socket.
    if (connection.fd < 0) return;
    // Counted out before the peer can see the close: a client that saw it
    // and connects again must not find the server still full.
    --open_;
    closeSocket(connection.fd);
    connection.fd = -1;
}

void WaitingConnections::wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void WaitingConnections::loop() {
    epoll_event events[256];
    for (;;) {
        int timeoutMs = 1000;
        if (nextDeadline_ != Clock::time_point::max()) {
            // Waits at most a second, less when a deadline is nearer, rounded up so the loop does
            // not wake just before it: 2.3 ms left gives 3 ms, and a passed deadline gives 0.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(nextDeadline_ - Clock::now()).count();
            timeoutMs = int(std::clamp<long long>(left, 0, 1000));
        }
        int n = ::epoll_wait(epoll_, events, 256, timeoutMs);
        {
            std::lock_guard lock(mutex_);
            // Checked before any event is handled, so nothing is read or handed on after stop().
            if (stopped_) break;
        }
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == wakeFd_) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
                adoptHandedIn();
            } else {
                const int fd = events[i].data.fd;
                auto it = waiting_.find(fd);
                if (it == waiting_.end()) continue;  // closed earlier in this round
                if (it->second.sending) {
                    onWritable(fd);
                } else {
                    onReadable(fd);
                }
            }
        }
        // nextDeadline_ is only lowered between scans, so it may lie before every real deadline;
        // closeExpired then drops nothing and recomputes it.
        if (Clock::now() >= nextDeadline_) closeExpired();
    }
    while (!waiting_.empty()) drop(waiting_.begin()->first);
}

void WaitingConnections::adoptHandedIn() {
    std::vector<OpenConnection> handed;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and handled outside it, so add() and park() never wait on
        // epoll calls; the cap is enforced once newcomers can also be chosen.
        handed.swap(handedIn_);
    }
    for (auto& c : handed) watch(std::move(c));
    keepUnderCap();
}

void WaitingConnections::watch(OpenConnection connection) {
    const int fd = connection.fd;
    // A socket is registered once, with no events armed; a parked connection keeps its
    // registration and is only re-armed. If registration fails, the socket is closed and never
    // enters waiting_.
    if (!connection.watched) {
        epoll_event ev{};
        ev.events = EPOLLONESHOT;  // armed below for what it waits for
        ev.data.fd = fd;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return close(connection);
        connection.watched = true;
    }
    const bool replying = !connection.reply.empty();
    waiting_[fd] = Waiting{std::move(connection), Clock::now(), Clock::time_point::max()};
    if (replying) {
        waiting_[fd].sending = true;
        return onWritable(fd);
    }
    nextRequest(fd);
}

WaitingConnections::Clock::time_point WaitingConnections::deadlineFor(const OpenConnection& connection,
                                                                     Clock::time_point since) const {
    // With the default limits, an idle connection since t closes at t + 5 s. A request whose first
    // byte came at s closes at s + 10 s, however late since is. A refused connection closes 1 s
    // after the refusal.
    if (connection.refused) return since + kDrainTime;
    // A request under way keeps the deadline its first byte set.
    return connection.received.empty() ? since + limits_.keepAlive : connection.started + limits_.request;
}

void WaitingConnections::onReadable(int fd) {
    auto& w = waiting_.at(fd);
    char buffer[16 * 1024];
    // One read of up to 16 KiB per event; further bytes raise another event once the socket is
    // re-armed.
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return rearm(fd);
    if (n <= 0) return drop(fd);  // the peer left, or the connection broke
    if (w.connection.refused) {
        w.dropped += std::size_t(n);
        // A refused connection is read only to discard; it is dropped after 256 KiB or at its
        // drain deadline.
        return w.dropped > kDrainBytes ? drop(fd) : rearm(fd);
    }
    const bool first = w.connection.received.empty();
    w.connection.receive(buffer, std::size_t(n));
    if (first) {  // the request's clock starts at its first byte
        w.deadline = deadlineFor(w.connection, w.since);
        nextDeadline_ = std::min(nextDeadline_, w.deadline);
    }
    nextRequest(fd);
}

void WaitingConnections::onWritable(int fd) {
    auto& w = waiting_.at(fd);
    bool progressed = false;
    // Blocked with some bytes taken restarts the send time-out; blocked with none keeps the
    // running one, so a reader that takes nothing closes limits_.send after its last progress.
    switch (w.connection.reply.send(fd, progressed)) {
        case OutgoingReply::Result::Failed:
            return drop(fd);
        case OutgoingReply::Result::Blocked:
            // The send time-out counts from the last byte the reader took.
            if (progressed || w.deadline == Clock::time_point::max()) {
                w.deadline = Clock::now() + limits_.send;
                nextDeadline_ = std::min(nextDeadline_, w.deadline);
            }
            return rearm(fd);
        case OutgoingReply::Result::Done:
            break;
    }
    w.sending = false;
    if (w.connection.closeAfterReply) return drop(fd);
    w.since = Clock::now();
    // A next request sent along with the last one was not read while the reply went out.
    if (!w.connection.received.empty()) w.connection.started = w.since;
    w.deadline = deadlineFor(w.connection, w.since);
    nextDeadline_ = std::min(nextDeadline_, w.deadline);
    nextRequest(fd);
}

// A connection with nothing left to send: its next request goes to a
// worker once it is whole, behind every connection handed on before it.
void WaitingConnections::nextRequest(int fd) {
    auto it = waiting_.find(fd);
    auto& w = it->second;
    // Set only when unset, so a rescan does not push back a first-byte deadline or a drain
    // deadline.
    if (w.deadline == Clock::time_point::max()) {
        w.deadline = deadlineFor(w.connection, w.since);
        nextDeadline_ = std::min(nextDeadline_, w.deadline);
    }
    const auto framing = RequestFraming::scan(w.connection.received, limits_.maxBody);
    if (framing.refused()) {
        refuse(w.connection, RequestFraming::refusal(framing.verdict));
        // Replaces the request deadline with the drain time, counted from now.
        w.deadline = deadlineFor(w.connection, Clock::now());
        nextDeadline_ = std::min(nextDeadline_, w.deadline);
        return rearm(fd);
    }
    if (framing.awaitsContinue) sendReply(fd, RequestFraming::kContinue);
    if (framing.verdict == RequestFraming::Verdict::Whole) {
        // The connection leaves waiting_ with every byte it received, including any past this
        // request. Its socket stays registered but disarmed until park() brings it back. ready_
        // runs on the loop thread.
        OpenConnection ready = std::move(w.connection);
        waiting_.erase(it);
        ready_(std::move(ready));
        return;
    }
    rearm(fd);
}

void WaitingConnections::rearm(int fd) {
    epoll_event ev{};
    // One event at a time: the loop re-arms the socket while it keeps it.
    ev.events = (waiting_.at(fd).sending ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
    ev.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) != 0) drop(fd);
}

void WaitingConnections::closeExpired() {
    const auto now = Clock::now();
    // Recomputed from scratch; expired descriptors are gathered first because drop() erases from
    // the map being walked.
    nextDeadline_ = Clock::time_point::max();
    std::vector<int> expired;
    for (const auto& [fd, w] : waiting_) {
        if (w.deadline <= now) {
            expired.push_back(fd);
        } else {
            nextDeadline_ = std::min(nextDeadline_, w.deadline);
        }
    }
    for (int fd : expired) drop(fd);
}

void WaitingConnections::keepUnderCap() {
    // Those whose reply is still going out are being answered: they end at their send time-out.
    while (open_.load() > limits_.maxConnections) {
        auto oldest = waiting_.end();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            // Picks the connection waiting longest by since; when every waiting connection is
            // sending, there is nothing to pick and the loop stops.
            if (!it->second.sending && (oldest == waiting_.end() || it->second.since < oldest->second.since)) oldest = it;
        }
        if (oldest == waiting_.end()) break;
        drop(oldest->first);
    }
}

void WaitingConnections::drop(int fd) {
    auto it = waiting_.find(fd);
    // Unknown descriptors are ignored, so a socket already dropped in this round is not closed
    // twice.
    if (it == waiting_.end()) return;
    close(it->second.connection);
    waiting_.erase(it);
}

}  // namespace platform
