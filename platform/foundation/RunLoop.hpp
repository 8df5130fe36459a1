#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class RunLoop;

// A one-shot delayed call or a repeating timer on a run loop. Timers fire
// in every mode ("common modes"): nothing here ever holds them back.
class Timer {
public:
    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const { return fireDate_; }
    // Moves the next firing; a repeating timer goes on at its interval from there.
    void setFireDate(double date) {
        fireDate_ = anchor_ = date;
        fired_ = 0;
    }
    double interval() const { return interval_; }
    bool repeats() const { return interval_ > 0; }

private:
    friend class RunLoop;
    std::function<void()> fn_;
    double fireDate_ = 0;
    double interval_ = 0;
    double anchor_ = 0;  // firings are anchor + n * interval, free of drift
    std::uint64_t fired_ = 0;
    std::uint64_t order_ = 0;
    bool valid_ = true;
};

// Sockets or other input the main loop serves itself, besides posted tasks
// and timers (the HTTP client's transfers): each turn runs what is ready,
// and while the source is busy an idle loop sleeps in its wait(), which
// wake() (from any thread) ends early. So a reply is read on the thread
// that asked for it, with no other thread to wake on either side.
class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
    // Main thread: runs what is ready; whether anything ran.
    virtual bool perform() = 0;
    // Main thread: whether the loop should sleep in wait() rather than on its own.
    virtual bool busy() const = 0;
    // Main thread: sleeps until input is ready, wake() or the time has passed.
    virtual void wait(double seconds) = 0;
    // Any thread.
    virtual void wake() = 0;
};

// The main thread's loop: posted tasks, delayed calls, repeating timers
// and a clock. Tests switch to a manual clock and move it with advance().
// post() may be called from any thread; everything else from the main thread.
class RunLoop {
public:
    static RunLoop& main();

    void post(std::function<void()> task);
    std::shared_ptr<Timer> after(double delaySeconds, std::function<void()> fn);
    // Repeating timer; the first firing is one interval from now. A late
    // timer fires once and then keeps to its grid (no catch-up).
    std::shared_ptr<Timer> every(double intervalSeconds, std::function<void()> fn);

    // Seconds since 1970 on the loop's clock.
    double now() const;
    void useManualClock(double start = 1.8e9);
    void useRealClock();
    bool usesManualClock() const { return manual_; }
    // Manual clock: moves time forward, firing due timers in time order
    // (each at its own date) and running posted tasks.
    void advance(double seconds);

    // Runs ready tasks and due timers, waiting in real time up to maxWait
    // for work to arrive. Returns whether anything ran.
    bool runOnce(double maxWaitSeconds);
    // Turns the loop until pred() holds or timeout (real seconds) passes.
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds);
    // Runs until stop(); stop() may be called from any thread.
    void run();
    void stop();

    // Main thread: the one source the loop serves (null for none).
    void setSource(RunLoopSource* source);
    RunLoopSource* source() const { return source_; }

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // Drops every task and timer and returns to the real clock (between tests).
    void reset();
    std::size_t pendingTimerCount() const;

private:
    RunLoop();
    bool runPosted();
    bool fireDueTimers(double upTo, bool stepClock);
    std::shared_ptr<Timer> schedule(double delay, double interval, std::function<void()> fn);
    double nextTimerDate() const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::uint64_t timerOrder_ = 0;
    bool manual_ = false;
    double manualNow_ = 0;
    bool stopRequested_ = false;
    std::thread::id mainThread_;
    RunLoopSource* source_ = nullptr;
    bool sleepingInSource_ = false;  // under mutex_: post() wakes the source
    // Sleeps up to `wait` seconds until work is posted (or the source's input is ready).
    void sleep(double wait);
};

}  // namespace platform
