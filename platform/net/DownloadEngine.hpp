#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/net/DownloadTransfer.hpp"

namespace platform::download {

// The downloads' network thread: one curl multi handle (so sequential
// downloads from one host reuse the connection) driven by one thread that
// runs until the app shuts it down before exit. Transfers are stopped
// synchronously, so once stop() returns nothing touches that transfer's
// partial file. While the phone's network is off (NetworkGate) a download
// from the outside fails at once with the not-connected error, also one
// already running (its partial file stays, so a retry resumes).
class DownloadEngine {
public:
    using Id = std::uint64_t;

    static DownloadEngine& shared();
    // At exit: every transfer still running stops as stop() stops it (its
    // partial data stays for the next launch), then the thread is joined.
    // Afterwards an added transfer is dropped at once and stop() answers
    // true. Nothing happens when no download ever ran.
    static void shutdownShared();

    Id add(std::unique_ptr<Transfer> transfer);
    // Stops and drops the transfer, waiting for the network thread to let
    // go of it. True when it was still running; false when it had already
    // ended (its outcome is on its way) or was unknown.
    bool stop(Id id);
    // The network switch moved: the engine looks at once.
    void wakeUp() { curl_multi_wakeup(multi_); }

private:
    DownloadEngine();
    void run();
    void attach(Id id, std::unique_ptr<Transfer> transfer);
    void drop(Id id);
    void shutdown();
    // The thread's last pass: drops every transfer it holds.
    void abandonAll();

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool shutDown_ = false;
    Id nextId_ = 1;
    std::vector<std::pair<Id, std::unique_ptr<Transfer>>> toAdd_;
    std::vector<std::pair<Id, std::promise<bool>>> toStop_;
    // Network thread only.
    std::map<Id, std::unique_ptr<Transfer>> active_;
    std::map<CURL*, Id> byHandle_;
    std::set<std::string> partialsInUse_;
    std::uint64_t gateSeen_ = 0;  // the network switch's move last looked at
    // With the phone's network off, ends what goes to the outside.
    void cutRefused();
};

}  // namespace platform::download
