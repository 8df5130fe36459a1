/*
 * Runs curl transfers on the main thread as the RunLoop's source. start() adds the easy handle to
 * multi_ and indexes the transfer both by id and by handle. Each turn, perform() checks the
 * network switch, looks once for readiness, runs curl_multi_perform and ends done transfers
 * through finish(). finish() takes a transfer out of both maps and multi_ before it calls
 * finished(). wait() sleeps in curl_multi_poll between turns, and wake() interrupts that sleep
 * from another thread.
 */
#include "platform/net/MainLoopTransfers.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/net/HttpEngine.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform {

// gateSeen_ starts at the current generation, so a switch already off is not taken as a move;
// start() checks new transfers itself.
MainLoopTransfers::MainLoopTransfers() : multi_(curl_multi_init()), gateSeen_(NetworkGate::generation()) {
    RunLoop::main().setSource(this);
}

MainLoopTransfers::~MainLoopTransfers() {
    // Unregisters only if still the loop's source, leaving any source set later in place.
    if (RunLoop::main().source() == this) RunLoop::main().setSource(nullptr);
    for (auto& [id, t] : active_) curl_multi_remove_handle(multi_, t->easy());
    active_.clear();
    byHandle_.clear();
    curl_multi_cleanup(multi_);
}

void MainLoopTransfers::start(TransferId id, std::unique_ptr<HttpTransfer> transfer) {
    if (NetworkGate::refuses(transfer->url())) return transfer->finished(http::kCurlNotConnected);
    CURL* easy = transfer->easy();
    if (!easy || curl_multi_add_handle(multi_, easy) != CURLM_OK) return transfer->finished(CURLE_FAILED_INIT);
    byHandle_[easy] = id;
    active_.emplace(id, std::move(transfer));
    // The next perform() then runs curl at once and starts the new connection, rather than polling
    // sockets curl has not opened yet.
    mayBeReady_ = true;
}

bool MainLoopTransfers::cancel(TransferId id) {
    auto it = active_.find(id);
    if (it == active_.end()) return false;
    // Moved out first, so the transfer and its easy handle are destroyed only at the end of the
    // call, after curl_multi_remove_handle.
    auto transfer = std::move(it->second);
    active_.erase(it);
    byHandle_.erase(transfer->easy());
    curl_multi_remove_handle(multi_, transfer->easy());
    return true;
}

void MainLoopTransfers::finish(std::map<TransferId, std::unique_ptr<HttpTransfer>>::iterator it, CURLcode result) {
    auto transfer = std::move(it->second);
    active_.erase(it);
    byHandle_.erase(transfer->easy());
    curl_multi_remove_handle(multi_, transfer->easy());
    // finished() comes last, when neither map holds the transfer, so a callback that starts or
    // cancels transfers finds consistent state.
    transfer->finished(result);
}

void MainLoopTransfers::cutRefused() {
    if (!NetworkGate::switchedOffSince(gateSeen_)) return;
    for (auto it = active_.begin(); it != active_.end();) {
        // Taken before finish() erases the current entry; erasing from a std::map invalidates only
        // that iterator.
        auto next = std::next(it);
        if (NetworkGate::refuses(it->second->url())) finish(it, http::kCurlNotConnected);
        it = next;
    }
}

bool MainLoopTransfers::perform() {
    if (active_.empty()) return false;
    const std::size_t before = active_.size();
    cutRefused();
    if (!mayBeReady_) {
        int ready = 0;
        long timeout = -1;
        // A zero-time poll looks without waiting. A timeout of 0 means a curl timer is due, so
        // curl runs anyway; -1 means no timer.
        curl_multi_poll(multi_, nullptr, 0, 0, &ready);
        curl_multi_timeout(multi_, &timeout);
        if (ready == 0 && timeout != 0) return active_.size() != before;
    }
    mayBeReady_ = false;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURLcode result = msg->data.result;
        auto handle = byHandle_.find(msg->easy_handle);
        // Handles that are no longer indexed, such as cancelled ones, are skipped.
        if (handle == byHandle_.end()) continue;
        auto it = active_.find(handle->second);
        if (it != active_.end()) finish(it, result);
    }
    return active_.size() != before;
}

void MainLoopTransfers::wait(double seconds) {
    // Clamped to 0..1e6 seconds and rounded up to whole milliseconds: 0.0004 s becomes 1 ms, so a
    // short wait never turns into a busy 0 ms poll.
    const double ms = std::ceil(std::clamp(seconds, 0.0, 1e6) * 1000);
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min(ms, double(INT_MAX))), nullptr);
    // Woken, timed out or ready: the next perform() reads at once (curl's
    // own timers fall due with the wait's end).
    mayBeReady_ = true;
}

// Callable from any thread; makes a pending curl_multi_poll return early.
void MainLoopTransfers::wake() { curl_multi_wakeup(multi_); }

}  // namespace platform
