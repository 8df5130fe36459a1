/*
 * Runs every download transfer on one background thread that drives a single curl multi handle.
 * Callers pass work through toAdd_ and toStop_ under mutex_ and wake the thread with
 * curl_multi_wakeup; only the thread touches active_, byHandle_ and partialsInUse_. Each pass
 * answers stops, checks the network gate, attaches new transfers, lets curl progress, settles
 * finished transfers, then polls for up to a second. stop() blocks on a promise that the thread
 * fulfils, and shutdown() ends the loop and joins it.
 */
#include "platform/net/DownloadEngine.hpp"

#include <atomic>

#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform::download {

namespace {
// Made on first use and never destroyed: an operation destroyed during exit
// may still call stop(), whatever order statics go in.
std::atomic<DownloadEngine*> gEngine{nullptr};
std::once_flag gMade;
}  // namespace

DownloadEngine& DownloadEngine::shared() {
    std::call_once(gMade, [] { gEngine = new DownloadEngine(); });
    return *gEngine;
}

void DownloadEngine::shutdownShared() {
    if (auto* engine = gEngine.load()) engine->shutdown();
}

DownloadEngine::DownloadEngine() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
}

void DownloadEngine::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // Only the first call wakes and joins the thread.
        if (shutDown_) return;
        shutDown_ = true;
    }
    curl_multi_wakeup(multi_);
    // The multi handle stays, like the engine: a late add() or stop() may
    // still wake it.
    if (thread_.joinable()) thread_.join();
}

// Ids are handed out even after shutdown, so each call returns a distinct id; a transfer added
// then is abandoned at once and never queued.
DownloadEngine::Id DownloadEngine::add(std::unique_ptr<Transfer> transfer) {
    Id id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        if (shutDown_) {
            transfer->abandon();
            return id;
        }
        toAdd_.emplace_back(id, std::move(transfer));
    }
    curl_multi_wakeup(multi_);
    return id;
}

// A stop that arrives after the thread has swapped the queue finds the transfer neither queued nor
// active yet. It is queued and answered on the next pass, by which time attach() has made the
// transfer active or dropped it.
bool DownloadEngine::stop(Id id) {
    std::future<bool> stopped;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return true;  // the shutdown stopped it
        // Not yet picked up by the thread: drop it here.
        for (auto it = toAdd_.begin(); it != toAdd_.end(); ++it) {
            if (it->first == id) {
                it->second->abandon();
                toAdd_.erase(it);
                return true;
            }
        }
        std::promise<bool> promise;
        stopped = promise.get_future();
        toStop_.emplace_back(id, std::move(promise));
    }
    curl_multi_wakeup(multi_);
    // Blocks the caller until the network thread answers.
    return stopped.get();
}

void DownloadEngine::attach(Id id, std::unique_ptr<Transfer> transfer) {
    std::string partial = transfer->partialPath().string();
    if (partialsInUse_.count(partial)) {
        // Two writers on one partial file would corrupt it.
        transfer->fail(Error{kPosixErrorDomain, 16, "another download to the same file is running"});
        return;
    }
    if (NetworkGate::refuses(transfer->url())) {
        transfer->fail(http::transportError(http::kCurlNotConnected, "", transfer->url()));
        return;
    }
    // When begin() fails, the transfer is destroyed on return without entering any bookkeeping.
    if (!transfer->begin()) return;
    partialsInUse_.insert(partial);
    byHandle_[transfer->easy()] = id;
    curl_multi_add_handle(multi_, transfer->easy());
    // easy() and the partial path are read before this move, which must therefore come last.
    active_[id] = std::move(transfer);
}

// The handle leaves the multi before the erase, because erasing from active_ destroys the transfer
// that owns it.
void DownloadEngine::drop(Id id) {
    auto it = active_.find(id);
    if (it == active_.end()) return;
    curl_multi_remove_handle(multi_, it->second->easy());
    byHandle_.erase(it->second->easy());
    partialsInUse_.erase(it->second->partialPath().string());
    active_.erase(it);
}

void DownloadEngine::abandonAll() {
    while (!active_.empty()) {
        Id id = active_.begin()->first;
        active_.begin()->second->abandon();
        drop(id);
    }
}

// Acts only when the gate reports a switch-off since gateSeen_. Ids are collected first because
// erasing from active_ while iterating it would break the loop.
void DownloadEngine::cutRefused() {
    if (!NetworkGate::switchedOffSince(gateSeen_)) return;
    std::vector<Id> refused;
    for (auto& [id, transfer] : active_)
        if (NetworkGate::refuses(transfer->url())) refused.push_back(id);
    for (Id id : refused) {
        auto& transfer = active_[id];
        // When finish() answers true, the answer that lets run() start a transfer over, the
        // transfer is failed with the not-connected error instead.
        curl_multi_remove_handle(multi_, transfer->easy());
        // What arrived so far stays in the partial file for a retry.
        if (transfer->finish(http::kCurlNotConnected))
            transfer->fail(http::transportError(http::kCurlNotConnected, "", transfer->url()));
        byHandle_.erase(transfer->easy());
        partialsInUse_.erase(transfer->partialPath().string());
        active_.erase(id);
    }
}

void DownloadEngine::run() {
    for (;;) {
        std::vector<std::pair<Id, std::unique_ptr<Transfer>>> adds;
        std::vector<std::pair<Id, std::promise<bool>>> stops;
        bool ending;
        {
            std::lock_guard lock(mutex_);
            adds.swap(toAdd_);
            stops.swap(toStop_);
            ending = shutDown_;
        }
        // Stops are answered before anything else, also on the last pass, so no stop() caller is
        // left waiting.
        for (auto& [id, promise] : stops) {
            auto it = active_.find(id);
            bool running = it != active_.end();
            if (running) {
                it->second->abandon();
                drop(id);
            }
            promise.set_value(running);
        }
        // On the last pass, queued adds and active transfers are abandoned and the thread returns;
        // the multi handle is kept for late wakeups.
        if (ending) {
            for (auto& [id, transfer] : adds) transfer->abandon();
            abandonAll();
            return;
        }
        cutRefused();
        for (auto& [id, transfer] : adds) attach(id, std::move(transfer));

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        // Finished transfers are collected after perform; a handle with no byHandle_ entry is
        // ignored.
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto h = byHandle_.find(msg->easy_handle);
            if (h == byHandle_.end()) continue;
            Id id = h->second;
            CURLcode result = msg->data.result;
            auto& transfer = active_[id];
            curl_multi_remove_handle(multi_, transfer->easy());
            // When finish() answers true and begin() succeeds, the same handle rejoins the multi.
            // Otherwise its bookkeeping is erased and the transfer destroyed, which frees its
            // partial path for another download.
            if (transfer->finish(result) && transfer->begin()) {
                curl_multi_add_handle(multi_, transfer->easy());  // start over once
            } else {
                byHandle_.erase(transfer->easy());
                partialsInUse_.erase(transfer->partialPath().string());
                active_.erase(id);
            }
        }
        // Waits at most a second, so the gate is rechecked even with no socket activity; a wakeup
        // from add, stop, wakeUp or shutdown ends the wait early.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace platform::download
