#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.hpp"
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
