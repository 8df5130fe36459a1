#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A named serial queue on its own worker thread. Work on it must not touch
// app objects; it hands results back with RunLoop::main().post().
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> work);
    // Runs work on the queue and waits for it (never call from the queue itself).
    void sync(const std::function<void()>& work);
    // Waits until everything queued so far has run.
    void waitUntilIdle();
    // For a queue that lives for the process, at exit: the work not yet
    // begun is dropped, the running one ends, the thread is joined. Work
    // handed in later is dropped. (The destructor instead runs what is queued.)
    void stop();
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void loop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> work_;
    bool busy_ = false;
    bool stopping_ = false;
    bool stopped_ = false;  // by stop(): nothing more is taken
    std::thread worker_;
};

}  // namespace platform
