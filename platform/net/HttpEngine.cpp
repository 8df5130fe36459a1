/*
 * Runs the process's curl transfers through one multi handle driven by a dedicated network thread,
 * apart from a few small ones the main loop drives through MainLoopTransfers. Other threads reach
 * the network thread only through mutex-guarded queues (toAdd_, toCancel_, toRelease_, toRun_)
 * followed by curl_multi_wakeup. run() swaps those queues out under the lock and applies them in a
 * fixed order before letting curl perform. A single engine lives in a static slot guarded by
 * instanceMutex; shutdown() empties the slot and bumps a generation counter so work posted earlier
 * can tell it is stale.
 */
#include "platform/net/HttpEngine.hpp"

#include <atomic>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/MainLoopTransfers.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform {

namespace {
// Bumped by each shutdown(); read without instanceMutex by code that compares it with a value it
// captured earlier.
std::atomic<std::uint64_t> gGeneration{0};

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
// Null before the first shared() and after each shutdown(); read and replaced only under
// instanceMutex().
std::unique_ptr<HttpEngine>& instance() {
    static std::unique_ptr<HttpEngine> engine;  // its destructor stops the thread at exit
    return engine;
}

// Easy handles kept between transfers: a reset one costs less than a new
// one. Any thread (made on the main thread, freed on the network thread).
class EasyHandles {
public:
    // Hands back the most recently returned handle if one is idle; otherwise a new one is made
    // after the pool lock is released.
    CURL* take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                CURL* h = free_.back();
                free_.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }
    void give(CURL* h) {
        // Out of the cookie jar first: a reset keeps a handle's share, and
        // the next user may not be one that sends cookies. The cookie file
        // list goes first too (with the jar still attached, so the jar's
        // cookies stay): a reset would drop it without freeing it.
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
        curl_easy_reset(h);
        {
            std::lock_guard lock(mutex_);
            // At most kKept (64) idle handles stay pooled; one returned while 64 are already
            // waiting is cleaned up instead.
            if (free_.size() < kKept) return free_.push_back(h);
        }
        curl_easy_cleanup(h);
    }

private:
    static constexpr std::size_t kKept = 64;
    std::mutex mutex_;
    std::vector<CURL*> free_;
};

EasyHandles& easyHandles() {
    // Heap-allocated and never deleted, so it outlives the static engine, whose destruction at
    // exit may still return handles.
    static EasyHandles* handles = new EasyHandles();  // lives for the process: engines end at exit
    return *handles;
}
}  // namespace

// curl is initialized globally before the first handle is borrowed; the handle goes back to the
// pool in releaseEasy(), which the destructor calls unless a subclass already did.
HttpTransfer::HttpTransfer() {
    HttpEngine::ensureCurlInitialized();
    easy_ = easyHandles().take();
}

HttpTransfer::~HttpTransfer() { releaseEasy(); }

void HttpTransfer::setUrl(std::string url) {
    url_ = std::move(url);
    // url_ is kept even without a handle, so url() and the network gate still see the address.
    if (easy_) curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
}

void HttpTransfer::releaseEasy() {
    if (easy_) easyHandles().give(easy_);
    // Nulling easy_ turns a second call (subclass, then base destructor) into a no-op.
    easy_ = nullptr;
}

void HttpEngine::ensureCurlInitialized() {
    // A function-local static initializer runs once even under concurrent first calls, so
    // curl_global_init runs once per process.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

std::uint64_t HttpEngine::generation() { return gGeneration.load(); }

HttpEngine& HttpEngine::shared() {
    // The reset hook is registered on the first call only, before any engine exists.
    static const bool registered = [] {
        shared::onReset([] { shutdown(); });
        return true;
    }();
    (void)registered;
    std::lock_guard lock(instanceMutex());
    // After a shutdown() the next call builds a new engine with a fresh thread and multi handle.
    if (!instance()) instance().reset(new HttpEngine());
    return *instance();
}

void HttpEngine::shutdown() {
    std::unique_ptr<HttpEngine> old;
    {
        std::lock_guard lock(instanceMutex());
        // Emptying the slot and bumping the generation share one critical section, so no shared()
        // call can run between them.
        old = std::move(instance());
        ++gGeneration;
    }
    // Destroyed outside the lock: it joins the network thread.
}

HttpEngine::HttpEngine() {
    ensureCurlInitialized();
    multi_ = curl_multi_init();
    // The thread starts last, once multi_ exists, because run() uses it immediately.
    thread_ = std::thread([this] { run(); });
}

HttpEngine::~HttpEngine() {
    std::unique_ptr<MainLoopTransfers> mainLoop;
    {
        std::lock_guard lock(mutex_);
        // run() checks stopping_ at the top of each pass; the wakeup below cuts its poll short so
        // the join need not wait for the timeout.
        stopping_ = true;
        mainLoop = std::move(mainLoop_);
    }
    mainLoop.reset();
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    // After the join no other thread touches active_, so each handle leaves the multi handle
    // before its transfer is destroyed without finished(); curl_multi_cleanup comes last.
    for (auto& [id, t] : active_) curl_multi_remove_handle(multi_, t->easy());
    active_.clear();
    toAdd_.clear();
    toRelease_.clear();
    toRun_.clear();
    curl_multi_cleanup(multi_);
}

// Any thread. The id is taken under the same lock that queues the transfer, so ids are unique;
// curl sees the transfer on run()'s next pass.
HttpEngine::TransferId HttpEngine::start(std::unique_ptr<HttpTransfer> transfer) {
    TransferId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        toAdd_.emplace_back(id, std::move(transfer));
    }
    curl_multi_wakeup(multi_);
    return id;
}

HttpEngine::TransferId HttpEngine::startOnMainLoop(std::unique_ptr<HttpTransfer> transfer) {
    // Many at once: the network thread reads them while the main loop
    // works through the replies already in.
    if (!RunLoop::main().isMainThread() || (mainLoop_ && mainLoop_->count() >= kMainLoopShare))
        return start(std::move(transfer));
    // Here we are on the main thread with fewer than kMainLoopShare (4) main-loop transfers; the
    // id carries bit 63 so cancel() can route it, e.g. counter 7 becomes 7 with the top bit set.
    TransferId id;
    MainLoopTransfers* mainLoop;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++ | kMainLoopTransfer;
        if (!mainLoop_) mainLoop_ = std::make_unique<MainLoopTransfers>();
        mainLoop = mainLoop_.get();
    }
    mainLoop->start(id, std::move(transfer));
    return id;
}

void HttpEngine::cancel(TransferId id) {
    // The top bit alone decides which side owns the transfer.
    if (id & kMainLoopTransfer) {
        // The main loop's own (an ended one is simply not found).
        if (!RunLoop::main().isMainThread()) {
            // The posted cancel is dropped if a reset happened in between: the reset already
            // dropped the transfer, and calling shared() would start a new engine.
            auto generation = HttpEngine::generation();
            return RunLoop::main().post([id, generation] {
                if (generation == HttpEngine::generation()) HttpEngine::shared().cancel(id);
            });
        }
        if (mainLoop_) mainLoop_->cancel(id);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Queued because active_ belongs to the network thread; run() applies adds before cancels
        // within a pass, so a cancel right after start() still finds its transfer.
        toCancel_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void HttpEngine::releaseOnNetworkThread(std::shared_ptr<void> made) {
    // instanceMutex is held so the engine cannot be destroyed between finding it and queuing to
    // it. With no engine, `made` is destroyed on this thread as the function returns.
    std::unique_lock instanceLock(instanceMutex());
    HttpEngine* engine = instance().get();
    if (!engine) return;
    bool wake;
    {
        std::lock_guard lock(engine->mutex_);
        // Only the first item after a drain wakes the thread; later ones ride on that wakeup,
        // since run() takes the whole queue at once.
        wake = engine->toRelease_.empty();  // else a wake-up is already on its way
        engine->toRelease_.push_back(std::move(made));
    }
    if (wake) curl_multi_wakeup(engine->multi_);
}

void HttpEngine::runOnNetworkThread(std::function<void()> work) {
    std::unique_lock instanceLock(instanceMutex());
    HttpEngine* engine = instance().get();
    if (!engine) {
        // Released before work runs, so work that calls shared() or other engine functions does
        // not deadlock on the non-recursive instanceMutex.
        instanceLock.unlock();
        return work();
    }
    {
        std::lock_guard lock(engine->mutex_);
        engine->toRun_.push_back(std::move(work));
    }
    curl_multi_wakeup(engine->multi_);
}

void HttpEngine::cutRefused() {
    // Returns at once unless the switch has moved; the gate then decides per address which
    // transfers end.
    if (!NetworkGate::switchedOffSince(gateSeen_)) return;
    for (auto it = active_.begin(); it != active_.end();) {
        if (!NetworkGate::refuses(it->second->url())) {
            ++it;
            continue;
        }
        // Removed from active_ and from the multi handle before finished(), so the iterator stays
        // valid and curl no longer drives the handle; the transfer is destroyed at the end of the
        // iteration.
        auto transfer = std::move(it->second);
        it = active_.erase(it);
        curl_multi_remove_handle(multi_, transfer->easy());
        transfer->finished(http::kCurlNotConnected);
    }
}

void HttpEngine::wakeUp() {
    // Holding instanceMutex keeps the engine alive while multi_ and mainLoop_ are used.
    std::unique_lock instanceLock(instanceMutex());
    HttpEngine* engine = instance().get();
    if (!engine) return;
    curl_multi_wakeup(engine->multi_);
    std::lock_guard lock(engine->mutex_);
    if (engine->mainLoop_) engine->mainLoop_->wake();
}

// Each pass takes the queues, frees releases, runs posted work, ends refused transfers, adds new
// ones, applies cancels, lets curl perform, finishes ended transfers, then waits.
void HttpEngine::run() {
    for (;;) {
        std::vector<std::pair<TransferId, std::unique_ptr<HttpTransfer>>> adds;
        std::vector<TransferId> cancels;
        std::vector<std::shared_ptr<void>> releases;
        std::vector<std::function<void()>> runs;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            adds.swap(toAdd_);
            cancels.swap(toCancel_);
            releases.swap(toRelease_);
            runs.swap(toRun_);
        }
        releases.clear();
        // Posted work runs outside mutex_, so it may queue more; that waits for the next pass.
        for (auto& work : runs) work();
        runs.clear();
        cutRefused();
        for (auto& [id, t] : adds) {
            // A new transfer to an address the gate refuses ends at once with kCurlNotConnected
            // and never reaches curl.
            if (NetworkGate::refuses(t->url())) {
                t->finished(http::kCurlNotConnected);
            } else if (curl_multi_add_handle(multi_, t->easy()) == CURLM_OK) {
                active_.emplace(id, std::move(t));
            } else {
                // A transfer curl will not add ends with CURLE_FAILED_INIT and is destroyed at the
                // end of this iteration.
                t->finished(CURLE_FAILED_INIT);
            }
        }
        // Cancelled transfers are destroyed without finished(); ids no longer in active_ (ended or
        // refused) are skipped.
        for (TransferId id : cancels) {
            auto it = active_.find(id);
            if (it == active_.end()) continue;
            curl_multi_remove_handle(multi_, it->second->easy());
            active_.erase(it);
        }

        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        // Only CURLMSG_DONE messages end a transfer; a linear search matches the message's easy
        // handle back to its transfer.
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode result = msg->data.result;
            for (auto it = active_.begin(); it != active_.end(); ++it) {
                if (it->second->easy() != easy) continue;
                auto transfer = std::move(it->second);
                active_.erase(it);
                curl_multi_remove_handle(multi_, easy);
                transfer->finished(result);
                break;
            }
        }
        // Returns early on socket activity or a wakeup; the 1000 ms cap means stopping_ and the
        // gate are checked about once a second even without wakeups.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace platform
