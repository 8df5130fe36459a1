#include "platform/net/WorkerPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// A connection handed to a worker is a job that answers or closes it:
// shutdown runs every job already queued behind busy workers, never drops one.
TEST(WorkerPoolTest, ShutdownRunsTheJobsStillQueued) {
    platform::WorkerPool pool(1);
    std::promise<void> started, release;
    auto released = release.get_future().share();
    std::atomic<int> ran{0};
    pool.run([&] {
        started.set_value();
        released.wait();
        ++ran;
    });
    started.get_future().wait();
    for (int i = 0; i < 3; ++i) pool.run([&] { ++ran; });  // queued: the one worker is busy
    std::thread stopping([&] { pool.shutdown(); });
    while (!pool.stopping()) std::this_thread::yield();
    release.set_value();  // the busy worker ends its job with the pool stopping
    stopping.join();
    EXPECT_EQ(ran.load(), 4);
}

}  // namespace
