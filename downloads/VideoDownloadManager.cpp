#include "downloads/VideoDownloadManager.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/net/APIClient.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "downloads/PlaylistReply.hpp"
#include "downloads/StoredPlaylist.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/KillPoint.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/DownloadHeaders.hpp"
#include "platform/net/DownloadPartialData.hpp"

namespace fs = std::filesystem;
using platform::DownloadOperation;

namespace {

enum class Piece { File, Segment };

std::shared_ptr<DownloadOperation> makeOperation(const std::string& url, const fs::path& target, Piece piece) {
    platform::DownloadRequest request;
    request.url = url;
    request.timeoutSeconds = VideoDownloadManager::kDownloadTimeoutSeconds;
    if (piece == Piece::Segment) request.maxBytes = VideoDownloadManager::kMaxSegmentBytes;
    request.maxBytesWithoutLength = VideoDownloadManager::kMaxUnannouncedFileBytes;
    request.keepFreeBytes = VideoDownloadManager::kKeepFreeBytes;
    auto op = DownloadOperation::create(std::move(request), target, true);
    op->setShouldOverwrite(true);
    return op;
}

// A whole HLS video needs none of the unfinished bytes kept for its
// segments: its folder of partial data goes (runs killed part-way leave
// one behind, emptied or not).
void dropPartialDataFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(platform::download::partialDataFolder(folder), ec);
}

// Written whole beside the partial data, then moved into the folder: a run
// killed while writing leaves its temporary file there, never in the
// folder the local server plays from.
void writePlaylist(const fs::path& folder, const std::string& text) {
    auto staged = platform::download::partialDataFolder(folder) / VideoCacheLayout::kPlaylistFileName;
    auto target = folder / VideoCacheLayout::kPlaylistFileName;
    std::error_code ec;
    if (platform::files::writeAtomically(staged, text)) {
        fs::rename(staged, target, ec);
        if (!ec) return;
        fs::remove(staged, ec);
    }
    platform::files::writeAtomically(target, text);  // another file system
}

// A video whose segments hold no byte at all is no media: true when so,
// and the empty files go, so that a retry fetches them again.
bool segmentsHoldNothing(const fs::path& folder, std::size_t count) {
    std::error_code ec;
    for (std::size_t i = 0; i < count; ++i) {
        auto size = fs::file_size(folder / VideoCacheLayout::segmentFileName(std::int64_t(i)), ec);
        if (ec || size > 0) return false;
    }
    for (std::size_t i = 0; i < count; ++i) fs::remove(folder / VideoCacheLayout::segmentFileName(std::int64_t(i)), ec);
    return true;
}

}  // namespace

struct VideoDownloadManager::SetUpResult {
    bool recordGone = false;
    std::vector<std::size_t> missing;  // positions whose file is not in the folder
    std::int64_t presentBytes = 0;     // size on disk of the segments that are
    std::vector<std::string> urls;
    std::string folder;
};

VideoDownloadManager& VideoDownloadManager::sharedManager() {
    // The database first, so it outlives the manager's background queue.
    DatabaseManager::sharedDatabaseManager();
    return platform::sharedInstance<VideoDownloadManager>();
}

VideoDownloadManager::VideoDownloadManager() {
    std::error_code ec;
    VideoCacheLayout::createRootIfMissing(ec);
}

VideoDownloadManager::~VideoDownloadManager() {
    for (auto& [id, task] : tasks) task->stop();
}

bool VideoDownloadManager::isCurrent(const std::string& videoId, const std::shared_ptr<DownloadTask>& task) const {
    auto it = tasks.find(videoId);
    return it != tasks.end() && it->second == task;
}

std::vector<std::shared_ptr<DownloadModel>> VideoDownloadManager::getTasks() {
    auto records = DatabaseManager::sharedDatabaseManager().getAllRecords();
    for (auto& record : records) {
        if (record->status() != DownloadStatusDownloading && record->status() != DownloadStatusPaused) continue;
        if (tasks.count(record->video_id())) continue;
        addTaskWithVideoId(record->video_id());
    }
    return records;
}

bool VideoDownloadManager::refuseLongList(const std::string& videoId, std::size_t segmentCount) {
    if (segmentCount <= kMaxSegments) return false;
    std::fprintf(stderr, "download %s: %zu segments, more than the %zu one download may have\n", videoId.c_str(),
                 segmentCount, kMaxSegments);
    auto it = tasks.find(videoId);
    if (it != tasks.end()) endTask(videoId, it->second);
    downloadFaild(videoId);
    return true;
}

bool VideoDownloadManager::addTaskWithVideoId(const std::string& videoId) {
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(videoId);
    if (record->video_id().empty()) return false;
    auto it = tasks.find(videoId);
    if (it != tasks.end() && it->second->isLive()) return true;
    if (record->type() == DownloadTypeFile || record->type() == DownloadTypeFileNoExtension) {
        mp4TakdWithVideoId(videoId);
    } else if (record->type() == DownloadTypeHLS) {
        m3u8TaskWithVideoId(videoId);
    }
    return true;
}

void VideoDownloadManager::startTaskWithVideoId(const std::string& videoId) {
    deleteTaskWithVideoId(videoId);
    addTaskWithVideoId(videoId);
}

void VideoDownloadManager::deleteTaskWithVideoId(const std::string& videoId) {
    auto it = tasks.find(videoId);
    if (it == tasks.end()) return;
    // Stopped before it is dropped: whoever else still holds an operation
    // must not keep writing the partial data the next run continues.
    it->second->stop();
    tasks.erase(it);
}

std::shared_ptr<DownloadOperation> VideoDownloadManager::getOperationWithVideoId(const std::string& videoId) const {
    auto it = tasks.find(videoId);
    return it == tasks.end() ? nullptr : it->second->fileOperation;
}

std::shared_ptr<const DownloadTask> VideoDownloadManager::taskWithVideoId(const std::string& videoId) const {
    auto it = tasks.find(videoId);
    return it == tasks.end() ? nullptr : it->second;
}

void VideoDownloadManager::endTask(const std::string& videoId, const std::shared_ptr<DownloadTask>& task) {
    (void)videoId;
    task->phase = DownloadTask::Phase::Ended;
}

// Single file.

void VideoDownloadManager::mp4TakdWithVideoId(const std::string& videoId) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    auto record = db.getRecordWithVideoId(videoId);
    fs::path target = VideoCacheLayout::path(record->video_id(), record->type());
    auto op = makeOperation(record->download_url(), target, Piece::File);
    auto task = std::make_shared<DownloadTask>(DownloadTask::Kind::File);
    std::weak_ptr<DownloadTask> weakTask = task;
    std::weak_ptr<char> alive = alive_;
    std::string id = record->video_id();
    deleteTaskWithVideoId(id);  // one writer per partial file
    op->setCompletion(
        [this, alive, weakTask, id](DownloadOperation&, const platform::HttpHeaders& headers) {
            auto task = weakTask.lock();
            if (!alive.lock() || !task || !isCurrent(id, task)) return;
            endTask(id, task);
            // Without a positive size the download counts as failed; the
            // whole file stays and a retry replaces it.
            std::int64_t size = platform::download::fileSizeHeader(headers);
            if (size > 0) {
                finishDownloadVideo(id, size);
            } else {
                downloadFaild(id);
            }
        },
        [this, alive, weakTask, id](DownloadOperation& operation, const platform::Error&) {
            auto task = weakTask.lock();
            if (!alive.lock() || !task || !isCurrent(id, task)) return;
            endTask(id, task);
            operation.deletePartialData();
            downloadFaild(id);
        });
    op->start();
    record->setStatus(DownloadStatusDownloading);
    record->setSavepath(target.string());
    db.updateDataForModel(*record);
    task->phase = DownloadTask::Phase::Running;
    task->fileOperation = op;
    tasks[id] = task;
}

// HLS: playlist, set-up, segments.

void VideoDownloadManager::m3u8TaskWithVideoId(const std::string& videoId) {
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(videoId);
    std::string id = record->video_id();
    // The entry stands while the request is out, so neither a listing nor
    // an add starts a second set-up over the same partial data.
    auto task = std::make_shared<DownloadTask>(DownloadTask::Kind::Segments);
    deleteTaskWithVideoId(id);
    tasks[id] = task;

    task->playlistClient =
        std::make_shared<platform::HttpClient>(APIClient::sharedClient().baseUrl(), kPlaylistTimeoutSeconds);
    std::weak_ptr<DownloadTask> weakTask = task;
    std::weak_ptr<char> alive = alive_;
    task->playlistRequest = task->playlistClient->GET(
        kPlaylistPath, {{"url", record->download_url()}},
        [this, alive, weakTask, id, record](const platform::RequestOperation&, const nlohmann::json& reply) {
            auto task = weakTask.lock();
            if (!alive.lock() || !task || !isCurrent(id, task) || task->paused) return;
            playlistReplied(id, task, record, reply);
        },
        [this, alive, weakTask, id](const platform::RequestOperation&, const platform::Error&) {
            // Nothing changes; without an entry the next listing tries again.
            auto task = weakTask.lock();
            if (!alive.lock() || !task || !isCurrent(id, task) || task->paused) return;
            tasks.erase(id);
        });
}

void VideoDownloadManager::playlistReplied(const std::string& videoId, const std::shared_ptr<DownloadTask>& task,
                                           const std::shared_ptr<DownloadModel>& model, const nlohmann::json& reply) {
    task->playlistRequest.reset();
    auto parsed = parsePlaylistReply(reply);
    if (auto* error = std::get_if<PlaylistReplyError>(&parsed)) {
        tasks.erase(videoId);
        if (*error == PlaylistReplyError::Failed) downloadFaild(videoId);
        return;
    }
    auto& playlist = std::get<PlaylistReply>(parsed);
    if (refuseLongList(videoId, playlist.segmentUrls.size())) return;
    downloadTSFile(playlist.segmentUrls, model, playlist.m3u8);
}

void VideoDownloadManager::downloadTSFile(const std::vector<std::string>& segmentUrls,
                                          const std::shared_ptr<DownloadModel>& model,
                                          const std::optional<std::string>& m3u8String) {
    if (segmentUrls.empty()) return;
    const std::string id = model->video_id();
    auto it = tasks.find(id);
    if (it == tasks.end() || it->second->kind != DownloadTask::Kind::Segments) return;
    auto task = it->second;
    if (refuseLongList(id, segmentUrls.size())) return;
    // Only web addresses are fetched: a list naming anything else fails
    // before a byte is written.
    for (auto& url : segmentUrls) {
        if (!platform::strings::isWebAddress(url)) {
            endTask(id, task);
            downloadFaild(id);
            return;
        }
    }
    // The stored playlist names the stored segment files and nothing else,
    // or the download fails before a byte is written.
    std::optional<std::string> playlist;
    if (m3u8String) {
        playlist = StoredPlaylist::fromServerText(*m3u8String, segmentUrls.size());
        if (!playlist) {
            std::fprintf(stderr, "download %s: the playlist names files other than its %zu segments\n", id.c_str(),
                         segmentUrls.size());
            endTask(id, task);
            downloadFaild(id);
            return;
        }
    }

    fs::path folder = VideoCacheLayout::path(id, DownloadTypeHLS);
    auto& db = DatabaseManager::sharedDatabaseManager();
    if (!db.isExistDataForVideoId(id)) {
        tasks.erase(id);
        return;
    }
    model->setStatus(DownloadStatusDownloading);
    model->setSavepath(folder.string());
    db.updateDataForModel(*model);
    task->phase = DownloadTask::Phase::SettingUp;

    // File checks, the folder and the playlist off the main thread.
    std::weak_ptr<DownloadTask> weakTask = task;
    std::weak_ptr<char> alive = alive_;
    auto layoutMutex = layoutMutex_;
    DatabaseManager* database = &db;
    queue_.async([this, alive, weakTask, id, folder, urls = segmentUrls, playlist, layoutMutex, database] {
        SetUpResult result;
        result.urls = urls;
        result.folder = folder.string();
        {
            std::lock_guard lock(*layoutMutex);
            if (!database->isExistDataForVideoId(id)) {
                result.recordGone = true;
            } else {
                std::error_code ec;
                fs::create_directory(folder, ec);
                for (std::size_t i = 0; i < urls.size(); ++i) {
                    auto path = folder / VideoCacheLayout::segmentFileName(std::int64_t(i));
                    if (!fs::exists(path, ec)) {
                        result.missing.push_back(i);
                    } else if (auto size = fs::file_size(path, ec); !ec) {
                        result.presentBytes += std::int64_t(size);
                    }
                }
                if (playlist) {
                    platform::killPoint("playlist.before");
                    writePlaylist(folder, *playlist);
                    platform::killPoint("playlist.after");
                }
            }
        }
        platform::RunLoop::main().post([this, alive, weakTask, id, result = std::move(result)]() mutable {
            auto task = weakTask.lock();
            if (!alive.lock() || !task) return;
            setUpFinished(id, task, std::move(result));
        });
    });
}

void VideoDownloadManager::setUpFinished(const std::string& videoId, const std::shared_ptr<DownloadTask>& task,
                                         SetUpResult result) {
    if (!isCurrent(videoId, task)) return;
    if (result.recordGone) {
        tasks.erase(videoId);
        return;
    }
    if (task->paused) return;
    std::vector<std::shared_ptr<DownloadOperation>> operations;
    for (std::size_t i : result.missing) {
        fs::path target = fs::path(result.folder) / VideoCacheLayout::segmentFileName(std::int64_t(i));
        operations.push_back(makeOperation(result.urls[i], target, Piece::Segment));
    }
    task->segmentCount = result.urls.size();
    task->bytesSkippedAtSetUp = result.presentBytes;
    if (operations.empty()) {
        // Every segment is already in the folder. A run killed after the
        // last one was moved in, before its count was stored, left the
        // record short of it: the count is the list's.
        endTask(videoId, task);
        dropPartialDataFolder(result.folder);
        if (segmentsHoldNothing(result.folder, result.urls.size())) return downloadFaild(videoId);
        auto& db = DatabaseManager::sharedDatabaseManager();
        auto record = db.getRecordWithVideoId(videoId);
        if (!record->video_id().empty()) {
            record->setNumberOfFinished(std::int64_t(result.urls.size()));
            record->setDownloadPersent(1.0f);
            db.updateDataForModel(*record);
        }
        finishDownloadVideo(videoId, result.presentBytes);
        return;
    }
    task->phase = DownloadTask::Phase::Running;
    downloadFileHttpClient(operations, result.folder, videoId, task);
    task->segmentOperations.front()->start();
}

void VideoDownloadManager::downloadFileHttpClient(const std::vector<std::shared_ptr<DownloadOperation>>& operations,
                                                  const std::string& targetPath, const std::string& videoId,
                                                  const std::shared_ptr<DownloadTask>& task) {
    (void)targetPath;
    task->segmentOperations = operations;
    std::int64_t earlier = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(videoId)->numberOfFinished();
    std::weak_ptr<DownloadTask> weakTask = task;
    std::weak_ptr<char> alive = alive_;
    task->batch = platform::BatchOperations::batchOfOperations(
        operations,
        [this, alive, weakTask, videoId, earlier](std::size_t ended, std::size_t total) {
            auto task = weakTask.lock();
            if (!alive.lock() || !task || !isCurrent(videoId, task)) return;
            segmentEnded(videoId, task, earlier, ended, total);
        },
        [](const platform::BatchOperations::Operations&) {});
}

void VideoDownloadManager::segmentEnded(const std::string& videoId, const std::shared_ptr<DownloadTask>& task,
                                        std::int64_t earlier, std::size_t ended, std::size_t total) {
    // One segment at a time, in list order; never after a pause.
    if (ended != total && !task->paused) task->segmentOperations[ended]->start();

    auto& db = DatabaseManager::sharedDatabaseManager();
    auto record = db.getRecordWithVideoId(videoId);
    std::int64_t a = std::int64_t(ended);
    std::int64_t b = std::int64_t(total);
    float p = float(earlier + a) / float(earlier + b);
    platform::NotificationCenter::defaultCenter().post(
        kProgressNotification, nullptr,
        {{"percentDone", double(p)}, {"video_id", videoId}, {"totalSize", double(0.0f)}});
    // Segments counted in an earlier run that failed are counted again
    // when fetched now: the stored count never passes the list's length.
    record->setNumberOfFinished(std::min<std::int64_t>(earlier + a, std::int64_t(task->segmentCount)));
    record->setDownloadPersent(p);
    db.updateDataForModel(*record);

    if (ended != total) return;
    endTask(videoId, task);
    // A segment that failed or whose file is missing leaves a hole: the
    // download fails, and a retry fetches only what is missing. The size is
    // the whole video's: this run's segments and those already on disk.
    std::int64_t size = task->bytesSkippedAtSetUp;
    bool whole = true;
    for (auto& op : task->segmentOperations) {
        std::error_code ec;
        if (op->state() != DownloadOperation::State::Succeeded || !fs::exists(op->targetPath(), ec)) whole = false;
        size += platform::download::fileSizeHeader(op->response().headers);
    }
    const fs::path folder = VideoCacheLayout::path(videoId, DownloadTypeHLS);
    if (whole && segmentsHoldNothing(folder, task->segmentCount)) whole = false;
    if (whole) {
        dropPartialDataFolder(folder);
        finishDownloadVideo(videoId, size);
    } else {
        downloadFaild(videoId);
    }
}

// Ending.

void VideoDownloadManager::finishDownloadVideo(const std::string& videoId, std::int64_t fileSize) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    auto record = db.getRecordWithVideoId(videoId);
    platform::Dictionary payload;
    if (!record->video_id().empty()) {
        record->setStatus(DownloadStatusFinished);
        record->setVideo_size(fileSize);
        db.updateDataForModel(*record);
        payload = {{"video_id", record->video_id()}, {"status", "success"}};
    }
    platform::NotificationCenter::defaultCenter().post(kEndNotification, nullptr, payload);
}

void VideoDownloadManager::downloadFaild(const std::string& videoId) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    auto record = db.getRecordWithVideoId(videoId);
    platform::Dictionary payload;
    if (!record->video_id().empty()) {
        record->setStatus(DownloadStatusFailed);
        db.updateDataForModel(*record);
        payload = {{"video_id", record->video_id()}, {"status", "faild"}};
    }
    platform::NotificationCenter::defaultCenter().post(kEndNotification, nullptr, payload);
}

// Pause and cancel.

bool VideoDownloadManager::pauseTaskWithVideoId(const std::string& videoId) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    auto record = db.getRecordWithVideoId(videoId);
    record->setStatus(DownloadStatusPaused);
    db.updateDataForModel(*record);

    auto it = tasks.find(videoId);
    if (it == tasks.end()) return false;
    auto& task = it->second;
    if (record->type() != DownloadTypeHLS) {
        if (!task->fileOperation) return false;
        task->paused = true;
        task->fileOperation->pause();
        return true;
    }
    // At once, also before the playlist reply or the folder check: nothing
    // that arrives later starts a transfer.
    task->paused = true;
    if (task->playlistRequest) task->playlistRequest->cancel();
    if (task->segmentOperations.empty()) return false;
    for (auto& op : task->segmentOperations) op->pause();
    return true;
}

bool VideoDownloadManager::cancelTaskWithVideoId(const std::string& videoId) {
    auto& db = DatabaseManager::sharedDatabaseManager();
    auto record = db.getRecordWithVideoId(videoId);
    fs::path path = VideoCacheLayout::path(videoId, record->type());

    // Stop every transfer first, so nothing writes after the removal.
    std::vector<fs::path> partials;
    auto it = tasks.find(videoId);
    if (it != tasks.end()) {
        auto task = it->second;
        if (task->playlistRequest) task->playlistRequest->cancel();
        auto stop = [&partials](const std::shared_ptr<DownloadOperation>& op) {
            op->pause();
            op->cancel();
            partials.push_back(op->partialDataPath());
        };
        if (task->fileOperation) stop(task->fileOperation);
        for (auto& op : task->segmentOperations) stop(op);
        tasks.erase(it);
    }
    // Partial data left by earlier runs too, so a later download of the id
    // does not continue stale bytes: for HLS every segment's, whatever the
    // folder holds.
    std::error_code ec;
    if (record->type() == DownloadTypeHLS) {
        fs::remove_all(platform::download::partialDataFolder(path), ec);
    } else {
        partials.push_back(platform::download::partialDataPath(path));
    }
    {
        std::lock_guard lock(*layoutMutex_);
        fs::remove_all(path, ec);
        db.deleteDataForVideoId(videoId);
    }
    for (auto& partial : partials) fs::remove(partial, ec);
    return false;
}
