/*
 * Tests how BatchOperations::batchOfOperations groups DownloadOperations fetched from a local test
 * origin. Its progress callback runs as each operation ends, whether it succeeded or failed, and
 * its completion runs only after the returned closing operation is started and every operation has
 * ended. The batch starts none of the operations, so each test starts them itself. The fixture
 * builds numbered segments whose completion handlers append to a shared log, and the tests compare
 * that log to check the exact order of per-operation and batch callbacks.
 */
#include "platform/net/BatchOperations.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.hpp"
#include "tests/platform/net/DownloadTestOrigin.hpp"
#include "tests/support/AppHome.hpp"

namespace {

namespace fs = std::filesystem;
using platform::BatchOperations;
using platform::DownloadOperation;
using testsupport::DownloadTestOrigin;
using Mode = DownloadTestOrigin::Mode;

class BatchOperationsTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // Downloads are written under the app home's caches folder, which must exist before any
        // operation writes into it.
        folder = env().caches() / "Video" / "batch";
        fs::create_directories(folder);
    }

    // Segment i at "/i.ts"; the one at failAt answers 500.
    BatchOperations::Operations makeSegments(int count, int failAt = -1) {
        BatchOperations::Operations ops;
        for (int i = 0; i < count; ++i) {
            std::string path = "/" + std::to_string(i) + ".ts";
            if (i == failAt) {
                origin.route(path, {"", Mode::Status, 500});
            } else {
                // Each segment gets its own length and letter, so files cannot be confused:
                // segment 2 is 20002 bytes of 'c'.
                origin.route(path, {std::string(20000 + i, char('a' + i)), Mode::Ranged});
            }
            auto op = DownloadOperation::create({origin.url(path), 3600, {}}, folder / (std::to_string(i) + ".ts"), true);
            // These handlers write "success i" or "failure i" to the log; the expected log below
            // requires them to run before the batch's progress call for the same operation.
            op->setCompletion([this, i](DownloadOperation&, const platform::HttpHeaders&) { log.push_back("success " + std::to_string(i)); },
                              [this, i](DownloadOperation&, const platform::Error&) { log.push_back("failure " + std::to_string(i)); });
            ops.push_back(op);
        }
        return ops;
    }

    DownloadTestOrigin origin;
    fs::path folder;
    std::vector<std::string> log;
};

// The way the download manager drives a batch: start the first, start the
// next from each progress call, so segments go strictly one at a time.
TEST_F(BatchOperationsTest, ProgressFollowsEachOperationsOwnCallbacksAndCountsFailuresAsEnded) {
    auto ops = makeSegments(3, /*failAt=*/1);
    bool completed = false;
    auto closing = BatchOperations::batchOfOperations(
        ops,
        [&](std::size_t ended, std::size_t total) {
            log.push_back("progress " + std::to_string(ended) + "/" + std::to_string(total));
            // Nothing after the one that just ended has started yet.
            for (std::size_t i = ended; i < ops.size(); ++i) EXPECT_EQ(ops[i]->state(), DownloadOperation::State::Ready);
            // The count of ended operations is also the index of the next one to start: after 1/3
            // it starts ops[1], and at 3/3 there is nothing left.
            if (ended != total) ops[ended]->start();
        },
        [&](const BatchOperations::Operations& all) {
            log.push_back("completion");
            EXPECT_EQ(all.size(), 3u);
            completed = true;
        });
    // The closing operation is started before any segment, so completion can fire as soon as the
    // last segment ends.
    closing->start();
    ops[0]->start();
    ASSERT_TRUE(waitFor([&] { return completed; }));
    EXPECT_EQ(log, (std::vector<std::string>{"success 0", "progress 1/3", "failure 1", "progress 2/3", "success 2",
                                             "progress 3/3", "completion"}));
    EXPECT_TRUE(closing->isFinished());
    EXPECT_TRUE(fs::exists(folder / "0.ts"));
    // Segment 1 was answered with 500, so its failure leaves no file behind.
    EXPECT_FALSE(fs::exists(folder / "1.ts"));
    EXPECT_TRUE(fs::exists(folder / "2.ts"));
}

TEST_F(BatchOperationsTest, CompletionRunsOnlyWhenTheClosingOperationIsStarted) {
    auto ops = makeSegments(2);
    std::size_t lastProgress = 0;
    bool completed = false;
    auto closing = BatchOperations::batchOfOperations(
        ops, [&](std::size_t ended, std::size_t) { lastProgress = ended; },
        [&](const BatchOperations::Operations&) { completed = true; });
    for (auto& op : ops) op->start();  // the batch itself starts nothing
    ASSERT_TRUE(waitFor([&] { return lastProgress == 2; }));
    // The predicate never holds, so this just turns the main loop for 0.1 s, giving a completion
    // that should not fire the chance to fire anyway.
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(completed);

    closing->start();  // all ended already: completes on the next turn, not inside start()
    EXPECT_FALSE(completed);
    ASSERT_TRUE(waitFor([&] { return completed; }));

    bool emptyCompleted = false;
    // An empty batch with no progress callback still completes once its closing operation starts.
    auto empty = BatchOperations::batchOfOperations({}, nullptr, [&](const BatchOperations::Operations&) { emptyCompleted = true; });
    empty->start();
    ASSERT_TRUE(waitFor([&] { return emptyCompleted; }));
}

TEST_F(BatchOperationsTest, APausedOperationHasNotEnded) {
    // The reply holds after its first 1000 bytes until origin.release(), and the wait below relies
    // on the partial file reaching exactly that size.
    origin.route("/slow.ts", {std::string(500000, 's'), Mode::Stall, 200, 1000});
    auto op = DownloadOperation::create({origin.url("/slow.ts"), 3600, {}}, folder / "slow.ts", true);
    int progressCalls = 0;
    auto closing = BatchOperations::batchOfOperations({op}, [&](std::size_t, std::size_t) { ++progressCalls; }, nullptr);
    op->start();
    ASSERT_TRUE(waitFor([&] {
        std::error_code ec;
        // The error_code overload returns a sentinel instead of throwing while the partial file
        // does not exist yet.
        return fs::file_size(op->partialDataPath(), ec) == 1000;
    }));
    op->pause();
    origin.release();
    // Released but paused, the operation must not end, so no progress call may arrive during these
    // 0.3 s.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(progressCalls, 0);
}

}  // namespace
