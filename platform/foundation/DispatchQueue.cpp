/*
 * Runs closures in submission order on one worker thread. async() appends to a deque under the
 * mutex and wakes loop(), which takes one closure at a time and sets busy_ while it runs, so
 * waitUntilIdle() can wait for an empty queue with nothing still running. sync() waits on its own
 * flag. stop() discards pending work, while the destructor lets loop() drain it.
 */
#include "platform/foundation/DispatchQueue.hpp"

#include <memory>

namespace platform {

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { loop(); });
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void DispatchQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // After stop() the closure is not queued; it is destroyed when this call returns, without
        // running.
        if (stopped_) return;
        work_.push_back(std::move(work));
    }
    cv_.notify_all();
}

void DispatchQueue::sync(const std::function<void()>& work) {
    struct Waiter {
        std::mutex m;
        std::condition_variable done;
        bool finished = false;
    };
    // Wakes the caller when the work has run or was dropped by stop().
    struct Finish {
        std::shared_ptr<Waiter> waiter;
        ~Finish() {
            std::lock_guard lock(waiter->m);
            waiter->finished = true;
            waiter->done.notify_all();
        }
    };
    auto waiter = std::make_shared<Waiter>();
    {
        // Finish lives only inside the queued closure, so its destructor runs whether the closure
        // ran or was discarded by stop() or a stopped queue, and the caller cannot wait forever.
        auto finish = std::make_shared<Finish>();
        finish->waiter = waiter;
        async([&work, finish] { work(); });
    }
    std::unique_lock lock(waiter->m);
    waiter->done.wait(lock, [&] { return waiter->finished; });
}

void DispatchQueue::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        stopping_ = true;
        dropped.swap(work_);
    }
    cv_.notify_all();
    idle_.notify_all();
    dropped.clear();  // what the dropped work holds goes now, on this thread
    if (worker_.joinable() && !isCurrent()) worker_.join();
}

void DispatchQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return work_.empty() && !busy_; });
}

void DispatchQueue::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !work_.empty(); });
            // Queued work is run before stopping_ ends the loop, which is why the destructor still
            // runs everything already queued.
            if (work_.empty()) return;  // stopping with nothing left
            work = std::move(work_.front());
            work_.pop_front();
            busy_ = true;
        }
        if (work) work();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace platform
