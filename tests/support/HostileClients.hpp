#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Connections to 127.0.0.1:port that hold a server's attention without
// finishing a request: idle ones send nothing; slow ones send `opening` at
// once (by default nothing), then a request header one byte at a time, a
// byte per connection every `interval`, and never its end (after an opening
// that is a whole head announcing a body, those bytes are a slow body).
// All close when this goes.
class HostileClients {
public:
    HostileClients(int port, std::size_t idle, std::size_t slow,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(500), const std::string& opening = "");
    ~HostileClients();
    HostileClients(const HostileClients&) = delete;
    HostileClients& operator=(const HostileClients&) = delete;

    // Connections that were made (some may have been refused or closed since).
    std::size_t connected() const { return idle_.size() + slow_.size(); }
    // How many of the connections the server has closed so far.
    std::size_t closedByServer() const;
    const std::vector<int>& idle() const { return idle_; }
    const std::vector<int>& slow() const { return slow_; }

private:
    void trickle(std::chrono::milliseconds interval);

    std::vector<int> idle_;
    std::vector<int> slow_;
    std::atomic<bool> stop_{false};
    std::thread trickler_;
};

// True when the server closed the connection `fd` (end of stream or a reset),
// waiting for it up to `limit`.
bool closedByPeer(int fd, std::chrono::milliseconds limit);

}  // namespace testsupport
