#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Threads for requests whose header has arrived. It grows while every
// worker is busy, up to `maxWorkers`, and keeps its threads until shutdown,
// which runs every job already handed in before it returns.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t maxWorkers) : maxWorkers_(maxWorkers) {}
    ~WorkerPool() { shutdown(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::function<void()> job);
    void shutdown();
    // True once shutdown() has begun.
    bool stopping() const;

private:
    void work();

    const std::size_t maxWorkers_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;  // grows under the mutex; joined by shutdown() only
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace platform
