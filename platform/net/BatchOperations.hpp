#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/DownloadOperation.hpp"

namespace platform {

struct BatchState;

// The closing operation of a batch: once started, its completion runs on
// the main loop after every operation of the batch has ended (at once, on
// the next turn, when they all have already).
class BatchCompletionOperation {
public:
    explicit BatchCompletionOperation(std::shared_ptr<BatchState> state) : state_(std::move(state)) {}
    void start();
    bool isFinished() const;

private:
    std::shared_ptr<BatchState> state_;
};

// Watches a list of operations. After each operation has ended,
// successfully or not, and after that operation's own callbacks, the
// progress callback runs on the main loop with the number of operations of
// the list that have ended so far and the length of the list. It neither
// queues nor starts anything: the caller starts the operations (one at a
// time from the progress callback, if it wants them in order). A paused or
// cancelled operation has not ended.
class BatchOperations {
public:
    using Operations = std::vector<std::shared_ptr<DownloadOperation>>;
    using Progress = std::function<void(std::size_t numberOfFinishedOperations, std::size_t totalNumberOfOperations)>;
    using Completion = std::function<void(const Operations& operations)>;

    // The completion runs only if the returned closing operation is started.
    // The batch holds the operations weakly; their owner keeps them alive.
    static std::shared_ptr<BatchCompletionOperation> batchOfOperations(const Operations& operations,
                                                                       Progress progress, Completion completion);
};

}  // namespace platform
