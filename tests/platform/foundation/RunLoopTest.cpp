#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.hpp"
#include "platform/foundation/PhoneClock.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "tests/support/AppHome.hpp"

using platform::RunLoop;

class RunLoopTest : public testsupport::AppHomeTest {};

TEST_F(RunLoopTest, DelayedCallsFireInTimeOrderOnTheManualClock) {
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.after(2.0, [&] { order.push_back(2); });
    loop.after(1.0, [&] { order.push_back(1); });
    auto cancelled = loop.after(1.5, [&] { order.push_back(99); });
    cancelled->invalidate();
    loop.advance(0.9);
    EXPECT_TRUE(order.empty());
    loop.advance(1.2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresAtEachIntervalAndCanBeMoved) {
    auto& loop = RunLoop::main();
    int fired = 0;
    double start = loop.now();
    std::vector<double> dates;
    auto t = loop.every(1.0 / 60, [&] {
        ++fired;
        dates.push_back(loop.now());
    });
    loop.advance(1.0 + 1e-9);
    EXPECT_EQ(fired, 60);
    EXPECT_NEAR(dates.front() - start, 1.0 / 60, 1e-6);
    t->setFireDate(loop.now() + 10);
    loop.advance(5);
    EXPECT_EQ(fired, 60);
    loop.advance(5.0 + 1e-9);
    EXPECT_EQ(fired, 61);
    t->invalidate();
    loop.advance(10);
    EXPECT_EQ(fired, 61);
}

// The real clock (as the app runs) sets forward by the sum of every move, so
// a timer due after both moves comes due at the next turn and not before.
TEST_F(RunLoopTest, PhoneClockMovesAddUpOnTheRealClock) {
    auto& loop = RunLoop::main();
    loop.useRealClock();
    auto machine = [] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    };
    int fired = 0;
    loop.after(5000, [&] { ++fired; });
    platform::PhoneClock::moveForward(3000);
    loop.runOnce(0);
    EXPECT_EQ(fired, 0);
    platform::PhoneClock::moveForward(3000);
    EXPECT_DOUBLE_EQ(platform::PhoneClock::offset(), 6000);
    EXPECT_NEAR(loop.now() - machine(), 6000, kWaitLimit);
    loop.runOnce(0);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, PostedTasksRunOnTheNextTurnNeverInsideTheCaller) {
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
        order.push_back(2);
    });
    loop.runOnce(0);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop.runOnce(0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, DispatchQueueHandsResultsBackToTheMainLoop) {
    platform::DispatchQueue q("Pigeon");
    std::atomic<bool> ranOnWorker{false};
    bool delivered = false;
    q.async([&] {
        ranOnWorker = !RunLoop::main().isMainThread();
        RunLoop::main().post([&] { delivered = RunLoop::main().isMainThread(); });
    });
    ASSERT_TRUE(waitFor([&] { return delivered; }));
    EXPECT_TRUE(ranOnWorker);
}

// At exit a queue that lives for the process is stopped: the work running
// ends, what waits behind it never starts, and nothing handed in later
// runs or holds a caller up.
TEST_F(RunLoopTest, AStoppedDispatchQueueFinishesTheRunningWorkAndDropsTheRest) {
    platform::DispatchQueue q("image-decode");
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    q.async([&] {
        started = true;
        while (!release) std::this_thread::yield();  // runs on until the test lets it go
        ++ran;
    });
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> waiting = held;
    q.async([&ran, held] { ++ran; });
    held.reset();
    while (!started) std::this_thread::yield();
    std::thread stopper([&] { q.stop(); });
    while (!waiting.expired()) std::this_thread::yield();  // dropped, never run
    release = true;
    stopper.join();
    EXPECT_EQ(ran, 1);
    q.async([&] { ++ran; });
    q.sync([&] { ++ran; });  // returns at once
    EXPECT_EQ(ran, 1);
}

// A source the loop sleeps in while it is busy: wait() returns only when
// wake() is called (or after a minute, which the test then reports), so a
// post that does not wake it shows.
class WakeableSource : public platform::RunLoopSource {
public:
    bool perform() override { return false; }
    bool busy() const override { return true; }
    void wait(double) override {
        std::unique_lock lock(mutex_);
        sleeps++;
        if (cv_.wait_for(lock, std::chrono::seconds(60), [&] { return woken_; })) wokenSleeps++;
        woken_ = false;
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }
    std::atomic<int> sleeps{0};
    int wokenSleeps = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

// Work posted from another thread while the loop sleeps in its source ends
// that sleep, rather than waiting for the source's own input.
TEST_F(RunLoopTest, APostFromAnotherThreadWakesALoopSleepingInItsSource) {
    auto& loop = RunLoop::main();
    WakeableSource source;
    auto* before = loop.source();
    loop.setSource(&source);
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        // Posts only once the loop has gone to sleep in the source.
        while (source.sleeps == 0) std::this_thread::yield();
        loop.post([&] { ran = true; });
    });
    loop.runUntil([&] { return ran.load(); }, 600);
    poster.join();
    loop.setSource(before);
    EXPECT_TRUE(ran);
    EXPECT_EQ(source.wokenSleeps, 1);
}
