/*
 * Runs the main thread's loop. Tasks posted from any thread go into a queue guarded by the mutex,
 * and timers sit in a vector that only the main thread touches. Each turn serves the source,
 * drains the posted queue and fires due timers. If nothing ran, it sleeps until a post, a stop or
 * the next timer date, either inside the source's wait() or on the condition variable. The
 * sleepingInSource_ flag lets post() and stop() wake whichever of the two is in use. A manual
 * clock replaces wall time, and advance() steps it through timer dates in order.
 */
#include "platform/foundation/RunLoop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/PhoneClock.hpp"

namespace platform {

void Timer::invalidate() {
    valid_ = false;
    fn_ = nullptr;  // release what the callback holds at once
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // lives for the process
    return *loop;
}

// Records the thread that first calls main() as the main thread; reset() records it again.
RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        // Woken under the lock: the loop cannot leave its sleep and drop
        // the source before this is done.
        if (sleepingInSource_) return source_->wake();
    }
    // Reached only when the loop is not waiting inside the source, so the condition variable is
    // the sleep to end; it is notified after the lock is released.
    cv_.notify_all();
}

void RunLoop::setSource(RunLoopSource* source) {
    std::lock_guard lock(mutex_);
    source_ = source;
}

void RunLoop::sleep(double wait) {
    std::unique_lock lock(mutex_);
    // Work already posted or a pending stop returns at once, because a post made before the flag
    // was set would not wake the source.
    if (source_ && source_->busy()) {
        if (!posted_.empty() || stopRequested_) return;
        // Set before the lock goes, so a post from now on wakes the source.
        sleepingInSource_ = true;
        RunLoopSource* source = source_;
        lock.unlock();
        source->wait(wait);
        lock.lock();
        sleepingInSource_ = false;
        return;
    }
    // The predicate also catches a post or stop made before the wait began and ignores spurious
    // wakeups.
    cv_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return !posted_.empty() || stopRequested_; });
}

std::shared_ptr<Timer> RunLoop::schedule(double delay, double interval, std::function<void()> fn) {
    auto t = std::make_shared<Timer>();
    t->fn_ = std::move(fn);
    // A negative delay counts as zero. The anchor starts at the first firing date, so repeats land
    // on anchor + n * interval.
    t->fireDate_ = t->anchor_ = now() + std::max(0.0, delay);
    t->interval_ = interval;
    // Breaks ties between equal fire dates: the timer scheduled earlier fires first.
    t->order_ = ++timerOrder_;
    timers_.push_back(t);
    return t;
}

std::shared_ptr<Timer> RunLoop::after(double delaySeconds, std::function<void()> fn) {
    return schedule(delaySeconds, 0, std::move(fn));
}

std::shared_ptr<Timer> RunLoop::every(double intervalSeconds, std::function<void()> fn) {
    // A zero interval would spin; the platform treats it as a tiny one.
    double interval = intervalSeconds > 0 ? intervalSeconds : 0.0001;
    return schedule(interval, interval, std::move(fn));
}

double RunLoop::now() const {
    // The manual clock moves only through advance() and the clock stepping in fireDueTimers().
    if (manual_) return manualNow_;
    using namespace std::chrono;
    // Wall-clock seconds since the epoch, shifted by PhoneClock::offset().
    return duration<double>(system_clock::now().time_since_epoch()).count() + PhoneClock::offset();
}

void RunLoop::useManualClock(double start) {
    manual_ = true;
    manualNow_ = start;
}

void RunLoop::useRealClock() { manual_ = false; }

// The queue is swapped out under the lock and run without it. Tasks these tasks post wait for the
// next call rather than extending this one.
bool RunLoop::runPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    for (auto& task : batch) {
        if (task) task();
    }
    return !batch.empty();
}

double RunLoop::nextTimerDate() const {
    // HUGE_VAL when no valid timer exists, so runOnce's wait is then bounded only by maxWait.
    double next = HUGE_VAL;
    for (auto& t : timers_) {
        if (t->valid_) next = std::min(next, t->fireDate_);
    }
    return next;
}

// Fires one timer per pass: it drops invalid timers, picks the earliest due one (ties by order_),
// fires it, then runs posted tasks and rescans, since callbacks may add or invalidate timers. It
// returns whether any timer fired.
bool RunLoop::fireDueTimers(double upTo, bool stepClock) {
    bool fired = false;
    for (;;) {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [](const std::shared_ptr<Timer>& t) { return !t->valid_; }),
                      timers_.end());
        std::shared_ptr<Timer> due;
        for (auto& t : timers_) {
            if (t->fireDate_ > upTo) continue;
            if (!due || t->fireDate_ < due->fireDate_ ||
                (t->fireDate_ == due->fireDate_ && t->order_ < due->order_)) {
                due = t;
            }
        }
        if (!due) return fired;
        // advance() moves the clock to each timer's own date before its callback, never backward,
        // so the callback sees the time it was due.
        if (stepClock && due->fireDate_ > manualNow_) manualNow_ = due->fireDate_;
        auto fn = due->fn_;  // the callback may invalidate its own timer
        if (due->repeats()) {
            ++due->fired_;
            // Example: anchor 100, interval 10, first firing makes fired_ 1, next 110. If now() is
            // 135, fired_ becomes floor(35 / 10) + 1 = 4 and next is 140.
            double next = due->anchor_ + double(due->fired_) * due->interval_;
            double current = now();
            if (next <= current) {
                // Late: skip the missed firings and keep to the grid.
                due->fired_ = std::uint64_t(std::floor((current - due->anchor_) / due->interval_)) + 1;
                next = due->anchor_ + double(due->fired_) * due->interval_;
            }
            due->fireDate_ = next;
            // A fresh order puts the rescheduled timer behind others due at the same date.
            due->order_ = ++timerOrder_;
        } else {
            // Invalidated before its callback runs, so a callback that spins the loop cannot pick
            // this timer again.
            due->invalidate();
        }
        if (fn) fn();
        fired = true;
        runPosted();
    }
}

void RunLoop::advance(double seconds) {
    if (!manual_) return;
    // A negative step counts as zero.
    double target = manualNow_ + std::max(0.0, seconds);
    runPosted();
    fireDueTimers(target, true);
    // The clock ends at the target even when the last timer fired earlier.
    manualNow_ = target;
    runPosted();
}

bool RunLoop::runOnce(double maxWaitSeconds) {
    bool ran = source_ && source_->perform();
    ran = runPosted() || ran;
    ran = fireDueTimers(now(), false) || ran;
    if (ran) return true;

    double wait = std::max(0.0, maxWaitSeconds);
    // On the real clock the wait ends by the next timer's date. A manual clock never brings timers
    // due by waiting, so only maxWait bounds it.
    if (!manual_) wait = std::min(wait, std::max(0.0, nextTimerDate() - now()));
    sleep(wait);
    // A second pass serves whatever the sleep was ended by.
    ran = source_ && source_->perform();
    ran = runPosted() || ran;
    ran = fireDueTimers(now(), false) || ran;
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!pred()) {
        auto left = std::chrono::duration<double>(deadline - clock::now()).count();
        // The predicate gets one last check at the deadline.
        if (left <= 0) return pred();
        // Capped at 50 ms so the predicate is checked at least that often while no work arrives.
        runOnce(std::min(left, 0.05));
    }
    return true;
}

void RunLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) {
                // The request is consumed, so a later run() call loops again.
                stopRequested_ = false;
                return;
            }
        }
        runOnce(0.5);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        if (sleepingInSource_) return source_->wake();
    }
    cv_.notify_all();
}

void RunLoop::reset() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        // The dropped tasks are destroyed when the function returns, outside the lock, so their
        // destructors may call post().
        dropped.swap(posted_);
        stopRequested_ = false;
    }
    // The vector is cleared after the move so it is certainly empty. Invalidating releases each
    // callback, and holders of a timer see isValid() false.
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& t : timers) t->invalidate();
    manual_ = false;
    mainThread_ = std::this_thread::get_id();
}

std::size_t RunLoop::pendingTimerCount() const {
    // Counts only valid timers; invalidated ones can stay in the vector until the next
    // fireDueTimers() pass.
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](auto& t) { return t->valid_; }));
}

}  // namespace platform
