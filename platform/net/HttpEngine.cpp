#include "platform/net/HttpEngine.hpp"

#include <atomic>

#include "platform/foundation/Environment.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform {

namespace {
std::atomic<std::uint64_t> gGeneration{0};

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<HttpEngine>& instance() {
    static std::unique_ptr<HttpEngine> engine;  // its destructor stops the thread at exit
    return engine;
}
}  // namespace

HttpTransfer::HttpTransfer() {
    HttpEngine::ensureCurlInitialized();
    easy_ = curl_easy_init();
}

HttpTransfer::~HttpTransfer() { releaseEasy(); }

void HttpTransfer::setUrl(std::string url) {
    url_ = std::move(url);
    if (easy_) curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
}

void HttpTransfer::releaseEasy() {
    if (easy_) curl_easy_cleanup(easy_);
    easy_ = nullptr;
}

void HttpEngine::ensureCurlInitialized() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

std::uint64_t HttpEngine::generation() { return gGeneration.load(); }

HttpEngine& HttpEngine::shared() {
    static const bool registered = [] {
        shared::onReset([] { shutdown(); });
        return true;
    }();
    (void)registered;
    std::lock_guard lock(instanceMutex());
    if (!instance()) instance().reset(new HttpEngine());
    return *instance();
}

void HttpEngine::shutdown() {
    std::unique_ptr<HttpEngine> old;
    {
        std::lock_guard lock(instanceMutex());
        old = std::move(instance());
        ++gGeneration;
    }
    // Destroyed outside the lock: it joins the network thread.
}

HttpEngine::HttpEngine() {
    ensureCurlInitialized();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
}

HttpEngine::~HttpEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    for (auto& [id, t] : active_) curl_multi_remove_handle(multi_, t->easy());
    active_.clear();
    toAdd_.clear();
    toRelease_.clear();
    curl_multi_cleanup(multi_);
}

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

void HttpEngine::cancel(TransferId id) {
    {
        std::lock_guard lock(mutex_);
        toCancel_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void HttpEngine::releaseOnNetworkThread(std::shared_ptr<void> made) {
    std::unique_lock instanceLock(instanceMutex());
    HttpEngine* engine = instance().get();
    if (!engine) return;
    bool wake;
    {
        std::lock_guard lock(engine->mutex_);
        wake = engine->toRelease_.empty();  // else a wake-up is already on its way
        engine->toRelease_.push_back(std::move(made));
    }
    if (wake) curl_multi_wakeup(engine->multi_);
}

void HttpEngine::cutRefused() {
    auto seen = NetworkGate::generation();
    if (seen == gateSeen_) return;
    gateSeen_ = seen;
    if (!NetworkGate::isOff()) return;
    for (auto it = active_.begin(); it != active_.end();) {
        if (!NetworkGate::refuses(it->second->url())) {
            ++it;
            continue;
        }
        auto transfer = std::move(it->second);
        it = active_.erase(it);
        curl_multi_remove_handle(multi_, transfer->easy());
        transfer->finished(http::kCurlNotConnected);
    }
}

void HttpEngine::wakeUp() {
    std::unique_lock instanceLock(instanceMutex());
    if (HttpEngine* engine = instance().get()) curl_multi_wakeup(engine->multi_);
}

void HttpEngine::run() {
    for (;;) {
        std::vector<std::pair<TransferId, std::unique_ptr<HttpTransfer>>> adds;
        std::vector<TransferId> cancels;
        std::vector<std::shared_ptr<void>> releases;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            adds.swap(toAdd_);
            cancels.swap(toCancel_);
            releases.swap(toRelease_);
        }
        releases.clear();
        cutRefused();
        for (auto& [id, t] : adds) {
            if (NetworkGate::refuses(t->url())) {
                t->finished(http::kCurlNotConnected);
            } else if (curl_multi_add_handle(multi_, t->easy()) == CURLM_OK) {
                active_.emplace(id, std::move(t));
            } else {
                t->finished(CURLE_FAILED_INIT);
            }
        }
        for (TransferId id : cancels) {
            auto it = active_.find(id);
            if (it == active_.end()) continue;
            curl_multi_remove_handle(multi_, it->second->easy());
            active_.erase(it);
        }

        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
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
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace platform
