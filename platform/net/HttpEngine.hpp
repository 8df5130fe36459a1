#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class MainLoopTransfers;

// One curl transfer handed to the engine. The engine owns it from start()
// on and destroys it on the network thread when curl is done with it (after
// finished()) or when it is cancelled; at shutdown it is destroyed on the
// thread that shuts the engine down, without finished().
class HttpTransfer {
public:
    HttpTransfer();
    virtual ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    CURL* easy() const { return easy_; }
    // The address asked for; the phone's network switch judges it.
    const std::string& url() const { return url_; }
    // Runs on the network thread once the transfer has ended.
    virtual void finished(CURLcode result) = 0;

protected:
    // For subclasses whose curl options point into their own members:
    // cleans the handle up before those members go.
    void releaseEasy();
    // Sets the handle's address and keeps it for url().
    void setUrl(std::string url);

private:
    CURL* easy_;
    std::string url_;
};

// The process-wide network thread: one curl multi handle driven by one
// thread, so every transfer of the app runs there and curl's handles are
// never shared between threads. While the phone's network is off
// (NetworkGate) a transfer to the outside ends at once with
// http::kCurlNotConnected, also one already running when it goes off. Created on first use; a shared reset (or
// process exit) stops the thread and drops what is still in flight.
class HttpEngine {
public:
    using TransferId = std::uint64_t;

    static HttpEngine& shared();
    // Stops the network thread and drops what is in flight (a shared reset
    // does the same; called on the main thread, which drives some of it); the next shared() starts a new engine. The app calls
    // it before exit, so no transfer runs while curl and OpenSSL are torn down.
    static void shutdown();
    // Counts the engine's resets; work started before a reset compares it
    // to know its results are stale.
    static std::uint64_t generation();
    // curl_global_init, once, before any handle is made.
    static void ensureCurlInitialized();

    TransferId start(std::unique_ptr<HttpTransfer> transfer);
    // Asked on the main thread: the main loop drives the transfer itself
    // (MainLoopTransfers), so a small request crosses no thread; finished()
    // then runs on the main thread. Elsewhere, or past a few such transfers
    // in flight, the same as start().
    TransferId startOnMainLoop(std::unique_ptr<HttpTransfer> transfer);
    // Drops the transfer without finished(); harmless for ended ones.
    void cancel(TransferId id);
    // Runs `work` on the network thread (work too long for the main loop);
    // without a running engine (after a reset) it runs here.
    static void runOnNetworkThread(std::function<void()> work);
    // Destroys `made` on the network thread, which allocated what it holds
    // (a parsed reply): memory freed by the thread that allocated it keeps
    // the allocator on its fast paths. Without a running engine (after a
    // reset) it is destroyed here.
    static void releaseOnNetworkThread(std::shared_ptr<void> made);
    // The network switch moved: a running engine looks at once.
    static void wakeUp();

    ~HttpEngine();

private:
    // Marks the ids of transfers the main loop drives.
    static constexpr TransferId kMainLoopTransfer = TransferId(1) << 63;
    // Transfers the main loop drives at most; more go to the network thread.
    static constexpr std::size_t kMainLoopShare = 4;
    HttpEngine();
    void run();

    CURLM* multi_;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    TransferId nextId_ = 1;
    std::vector<std::pair<TransferId, std::unique_ptr<HttpTransfer>>> toAdd_;
    std::vector<TransferId> toCancel_;
    std::vector<std::shared_ptr<void>> toRelease_;
    std::vector<std::function<void()>> toRun_;
    // Made by the first startOnMainLoop; main thread only but for wake().
    std::unique_ptr<MainLoopTransfers> mainLoop_;
    // Touched by the network thread only (and by the destructor after join).
    std::map<TransferId, std::unique_ptr<HttpTransfer>> active_;
    std::uint64_t gateSeen_ = 0;  // the network switch's move last looked at
    // With the phone's network off, ends what goes to the outside.
    void cutRefused();
};

}  // namespace platform
