/*
 * Runs queued jobs in order on threads started on demand. run() adds a thread when queued jobs
 * outnumber idle workers and the cap allows. Workers exit only once stopping is set and the queue
 * is empty.
 */
#include "platform/net/WorkerPool.hpp"

namespace platform {

void WorkerPool::run(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Example: with 1 idle worker, 2 queued jobs and 3 of 4 threads, a fourth thread starts.
        if (idle_ < jobs_.size() && threads_.size() < maxWorkers_) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ready_.notify_one();
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
}

bool WorkerPool::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping, and every job handed in has run
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace platform
