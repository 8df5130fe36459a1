// Counts the connections a server never answers under load: opens N
// kept-alive connections to 127.0.0.1:PORT at once and, for SECONDS, has
// each send GET requests one after another (the next when the last reply
// has fully arrived), all on one epoll loop. A server that serves some
// connections to the end while others wait shows here, where wrk's
// throughput and time-out counts hide it.
//   bench_FirstReplyCheck --port P --path /x --connections N [--seconds S]
// prints "<connections answered> <never answered> <replies>".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Conn {
    int fd = -1;
    std::string head;          // the reply's head, until it is complete
    long long bodyLeft = -1;   // bytes of the body still to come; -1 while in the head
    long replies = 0;
    bool dead = false;
};

long long contentLength(const std::string& head) {
    for (std::size_t at = 0; (at = head.find('\n', at)) != std::string::npos;) {
        ++at;
        if (strncasecmp(head.c_str() + at, "content-length:", 15) == 0) return std::atoll(head.c_str() + at + 15);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, connections = 0;
    double seconds = 10;
    std::string path = "/";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--path")) path = argv[i + 1];
        else if (!std::strcmp(argv[i], "--connections")) connections = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    }
    if (port <= 0 || connections <= 0) {
        std::fprintf(stderr, "usage: bench_FirstReplyCheck --port P --path /x --connections N [--seconds S]\n");
        return 2;
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    int ep = epoll_create1(0);
    std::vector<Conn> conns(connections);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < connections; ++i) {
        Conn& c = conns[i];
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (c.fd < 0 || (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 && errno != EINPROGRESS)) {
            c.dead = true;
            continue;
        }
        epoll_event ev{};
        ev.events = EPOLLOUT | EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    }
    // The request is small: it goes out whole once the socket is writable.
    auto send = [&](Conn& c, int i) {
        if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            c.dead = true;
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
    };
    std::vector<char> buffer(1 << 20);
    std::vector<epoll_event> events(1024);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
        for (int k = 0; k < n; ++k) {
            int i = static_cast<int>(events[k].data.u32);
            Conn& c = conns[i];
            if (c.dead) continue;
            if (events[k].events & EPOLLOUT) {
                send(c, i);
                continue;
            }
            ssize_t got = recv(c.fd, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                if (got < 0 && errno == EAGAIN) continue;
                c.dead = true;
                epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                continue;
            }
            std::size_t used = 0;
            while (used < static_cast<std::size_t>(got)) {
                if (c.bodyLeft < 0) {
                    c.head.append(buffer.data() + used, got - used);
                    used = got;
                    auto endOfHead = c.head.find("\r\n\r\n");
                    if (endOfHead == std::string::npos) break;
                    long long length = contentLength(c.head);
                    long long extra = static_cast<long long>(c.head.size() - endOfHead - 4);
                    c.head.clear();
                    c.bodyLeft = length - extra;  // pipelining is never used: extra is body
                } else {
                    long long take = std::min<long long>(c.bodyLeft, got - used);
                    c.bodyLeft -= take;
                    used += take;
                }
                if (c.bodyLeft == 0) {
                    c.bodyLeft = -1;
                    ++c.replies;
                    send(c, i);
                }
            }
        }
    }
    long answered = 0, never = 0, replies = 0;
    for (auto& c : conns) {
        (c.replies > 0 ? answered : never) += 1;
        replies += c.replies;
        if (c.fd >= 0) close(c.fd);
    }
    close(ep);
    std::printf("%ld %ld %ld\n", answered, never, replies);
    return 0;
}
