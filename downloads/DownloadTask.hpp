#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/BatchOperations.hpp"
#include "platform/net/DownloadOperation.hpp"
#include "platform/net/HttpClient.hpp"

// One entry of the download manager's task table: the live work of one
// video's download. Main thread only. An entry that has been replaced or
// removed is stale: whatever still arrives for it is dropped.
class DownloadTask {
public:
    enum class Kind { File, Segments };
    enum class Phase {
        Resolving,  // HLS: the playlist request is outstanding
        SettingUp,  // HLS: the background step checks the folder
        Running,
        Ended,      // finished or failed
    };

    explicit DownloadTask(Kind kind) : kind(kind) {}

    // Work is under way or stopped part-way: a second start would
    // transfer into the same partial data.
    bool isLive() const { return phase != Phase::Ended; }

    // Stops every transfer and the playlist request; partial data stays.
    void stop() {
        if (playlistRequest) playlistRequest->cancel();
        if (fileOperation) fileOperation->pause();
        for (auto& op : segmentOperations) op->pause();
    }

    const Kind kind;
    Phase phase = Phase::Resolving;
    bool paused = false;
    std::shared_ptr<platform::DownloadOperation> fileOperation;
    // HLS: the segments missing at set-up, in list order.
    std::vector<std::shared_ptr<platform::DownloadOperation>> segmentOperations;
    // HLS: the length of the server's list, and the bytes of the segments
    // already in the folder at set-up (part of the finished video's size).
    std::size_t segmentCount = 0;
    std::int64_t bytesSkippedAtSetUp = 0;
    std::shared_ptr<platform::HttpClient> playlistClient;
    std::shared_ptr<platform::RequestOperation> playlistRequest;
    std::shared_ptr<platform::BatchCompletionOperation> batch;
};
