#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/foundation/RunLoop.hpp"

namespace platform {

class HttpTransfer;

// Transfers the main loop drives itself: a curl multi handle of its own,
// read when the loop turns and slept on (curl_multi_poll) while the loop
// is idle with transfers in flight. A request asked for on the main
// thread is then sent, read and answered there, with no thread woken on
// either side. finished() runs on the main thread, inside a turn of the
// loop (never inside the call that started the transfer); the network
// switch (NetworkGate) cuts these transfers as it does the network
// thread's. Main thread only, but for wake().
class MainLoopTransfers : public RunLoopSource {
public:
    using TransferId = std::uint64_t;

    // Registers itself as the main loop's source.
    MainLoopTransfers();
    // Drops what is in flight without finished(), and leaves the loop.
    ~MainLoopTransfers() override;
    MainLoopTransfers(const MainLoopTransfers&) = delete;
    MainLoopTransfers& operator=(const MainLoopTransfers&) = delete;

    void start(TransferId id, std::unique_ptr<HttpTransfer> transfer);
    // Drops the transfer without finished(); false when it is not one of these.
    bool cancel(TransferId id);

    bool perform() override;
    bool busy() const override { return !active_.empty(); }
    std::size_t count() const { return active_.size(); }
    void wait(double seconds) override;
    void wake() override;

private:
    void cutRefused();
    void finish(std::map<TransferId, std::unique_ptr<HttpTransfer>>::iterator it, CURLcode result);

    CURLM* multi_;
    std::map<TransferId, std::unique_ptr<HttpTransfer>> active_;
    std::map<CURL*, TransferId> byHandle_;
    std::uint64_t gateSeen_ = 0;
    // Whether a socket may be ready or a transfer was added since the last
    // look: curl_multi_perform asks each transfer's socket on its own, so
    // turns of the loop with nothing ready look once, for all of them.
    bool mayBeReady_ = false;
};

}  // namespace platform
