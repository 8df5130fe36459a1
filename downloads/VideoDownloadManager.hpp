#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/store/DownloadModel.hpp"
#include "downloads/DownloadTask.hpp"
#include "platform/foundation/DispatchQueue.hpp"

class DatabaseManager;

// Downloads videos for offline viewing: a single file by one resumable
// operation, or an HLS video whose segment list the API server resolves
// ("parseM3u8") and whose segments are then fetched one at a time into a
// folder (see VideoCacheLayout). State lives in the download records of the
// database; the task table holds the live work and is not persisted.
//
// Main thread only. One background queue checks and prepares an HLS
// folder and hands the result back; the task table is never touched there.
// Posts "m3u8DownloadProgress" after each segment and
// "downLoadSuccessfulOrFaild" ("success" / "faild") when a download ends.
class VideoDownloadManager {
public:
    static constexpr double kDownloadTimeoutSeconds = 3600;
    static constexpr double kPlaylistTimeoutSeconds = 30;
    // What one download may take of the disk: a segment no real one comes
    // near, a file whose reply announces no length, and the free space the
    // disk always keeps. Past one the download fails and its partial data goes.
    static constexpr std::int64_t kMaxSegmentBytes = std::int64_t(512) << 20;
    static constexpr std::int64_t kMaxUnannouncedFileBytes = std::int64_t(2) << 30;
    static constexpr std::int64_t kKeepFreeBytes = std::int64_t(256) << 20;
    static constexpr const char* kProgressNotification = "m3u8DownloadProgress";
    static constexpr const char* kEndNotification = "downLoadSuccessfulOrFaild";
    static constexpr const char* kPlaylistPath = "index.php?c=main&a=parseM3u8";
    // The most segments one HLS download may have: over 11 hours of 2 s
    // segments. A longer list fails the download before anything is built
    // for it: each segment costs a transfer object and a file.
    static constexpr std::size_t kMaxSegments = 20000;

    static VideoDownloadManager& sharedManager();

    VideoDownloadManager();
    ~VideoDownloadManager();
    VideoDownloadManager(const VideoDownloadManager&) = delete;
    VideoDownloadManager& operator=(const VideoDownloadManager&) = delete;

    // Every record, in table order; restarts those downloading or paused
    // (status 1 or 2) that have no task entry (after a start: all of them).
    std::vector<std::shared_ptr<DownloadModel>> getTasks();
    // Starts the download of a stored record; NO when there is none. A
    // download whose work is already under way is not started twice.
    bool addTaskWithVideoId(const std::string& videoId);
    // Resumes a paused or failed download: drops its entry and adds it again.
    void startTaskWithVideoId(const std::string& videoId);
    // Stores status 2 and stops the transfers at once; YES when there was
    // an operation to pause.
    bool pauseTaskWithVideoId(const std::string& videoId);
    // Stops the transfers, then deletes the file or folder, the record and
    // the partial data. Always NO.
    bool cancelTaskWithVideoId(const std::string& videoId);
    // A single file's operation (its row reads the byte progress from it);
    // nothing for an HLS entry or without an entry.
    std::shared_ptr<platform::DownloadOperation> getOperationWithVideoId(const std::string& videoId) const;
    // The task entry of the id, or nothing.
    std::shared_ptr<const DownloadTask> taskWithVideoId(const std::string& videoId) const;
    // Removes the task entry (its transfers stop, partial data stays).
    void deleteTaskWithVideoId(const std::string& videoId);

    // The steps, each on its own.
    void mp4TakdWithVideoId(const std::string& videoId);
    void m3u8TaskWithVideoId(const std::string& videoId);
    void downloadTSFile(const std::vector<std::string>& segmentUrls, const std::shared_ptr<DownloadModel>& model,
                        const std::optional<std::string>& m3u8String);
    void finishDownloadVideo(const std::string& videoId, std::int64_t fileSize);
    void downloadFaild(const std::string& videoId);

    // For tests: waits until the background queue has run what it was given.
    void waitForBackgroundWork() { queue_.waitUntilIdle(); }

private:
    struct SetUpResult;

    bool isCurrent(const std::string& videoId, const std::shared_ptr<DownloadTask>& task) const;
    // Fails the download (with a log line) when its list is longer than kMaxSegments.
    bool refuseLongList(const std::string& videoId, std::size_t segmentCount);
    void playlistReplied(const std::string& videoId, const std::shared_ptr<DownloadTask>& task,
                         const std::shared_ptr<DownloadModel>& model, const nlohmann::json& reply);
    void setUpFinished(const std::string& videoId, const std::shared_ptr<DownloadTask>& task, SetUpResult result);
    void downloadFileHttpClient(const std::vector<std::shared_ptr<platform::DownloadOperation>>& operations,
                                const std::string& targetPath, const std::string& videoId,
                                const std::shared_ptr<DownloadTask>& task);
    void segmentEnded(const std::string& videoId, const std::shared_ptr<DownloadTask>& task, std::int64_t earlier,
                      std::size_t ended, std::size_t total);
    void endTask(const std::string& videoId, const std::shared_ptr<DownloadTask>& task);

    std::map<std::string, std::shared_ptr<DownloadTask>> tasks;
    // Held while an HLS folder is prepared and while a cancel removes one,
    // so a set-up never recreates the folder of a cancelled download.
    std::shared_ptr<std::mutex> layoutMutex_ = std::make_shared<std::mutex>();
    // Callbacks check it: nothing reaches a destroyed manager.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    // Last, so it is joined before anything its work uses goes away.
    platform::DispatchQueue queue_{"VideoDownloadManager"};
};
