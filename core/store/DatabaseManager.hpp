#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/DownloadModel.hpp"

struct sqlite3;
struct sqlite3_stmt;

// The download records (DownLoadInfo) and play positions (PlayInfo) in the
// SQLite file "AppInfo.sqlite" in Documents, over one connection. Used from
// the main thread and from the download manager's background queue: one
// mutex is held for each whole operation (a check-then-insert included).
// Every statement binds its values. Failed statements read as no rows; a
// change that could not be stored returns false. While another process
// holds the write lock a statement waits up to kBusyTimeoutMs.
class DatabaseManager {
public:
    static constexpr const char* kFileName = "AppInfo.sqlite";
    static constexpr int kBusyTimeoutMs = 5000;

    // The shared instance; its creation opens the database and creates both tables.
    static DatabaseManager& sharedDatabaseManager();

    // Opens (creating when missing) the database at `path`; an empty path
    // opens a database held in memory.
    explicit DatabaseManager(const std::filesystem::path& path);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // Documents joined with `fileName`.
    static std::filesystem::path getFullDatabasePathFromFileName(const std::string& fileName);

    // Every row, in insertion order; empty when there is none.
    std::vector<std::shared_ptr<DownloadModel>> getAllRecords();
    // The row of `videoId`, or a new record (empty texts, numbers 0) when none matches. Never null.
    std::shared_ptr<DownloadModel> getRecordWithVideoId(const std::string& videoId);
    bool isExistDataForVideoId(const std::string& videoId);
    // Inserts all eleven fields, or updates the changeable five when the row
    // exists. A record without a video id is refused (false).
    bool insertDataForModel(const DownloadModel& model);
    // Stores savepath, status, size, downloadPersent and numberOfFinished of
    // the row of the model's video id; the other columns never change.
    bool updateDataForModel(const DownloadModel& model);
    bool deleteDataForVideoId(const std::string& videoId);

    bool isExistPlayInfoForVideoId(const std::string& videoId);
    // One row per video: inserts or replaces its position (seconds).
    bool recordVideoPlayProgressWithVideoId(const std::string& videoId, float currentTime);
    // The saved position, 0 when there is none.
    float getVideoPlayProgressWithVideoId(const std::string& videoId);
    bool deleteVideoPlayProgressWithVideoId(const std::string& videoId);

    // Whether the file could be opened as a database with both tables.
    bool isUsable() const { return usable_; }
    const std::filesystem::path& path() const { return path_; }

private:
    class Statement;

    void open();
    void creatTable();
    Statement prepare(const char* sql);
    bool existsLocked(const char* sql, const std::string& videoId);
    bool updateLocked(const DownloadModel& model);

    std::filesystem::path path_;
    sqlite3* _database = nullptr;
    std::map<const char*, sqlite3_stmt*> cache_;
    bool usable_ = false;
    std::mutex mutex_;
};
