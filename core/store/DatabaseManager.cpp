#include "core/store/DatabaseManager.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/SharedInstance.hpp"

namespace {

constexpr const char* kCreateDownLoadInfo =
    "CREATE TABLE IF NOT EXISTS DownLoadInfo (title varchar,size integer,previewUrl varchar,downloadUrl "
    "varchar,savepath varchar,type integer,status integer,videoId varchar PRIMARY KEY, downloadPersent float, "
    "numberOfFinished integer, tags varchar)";
constexpr const char* kCreatePlayInfo = "CREATE TABLE IF NOT EXISTS PlayInfo (videoId varchar PRIMARY KEY,currentTime float)";

// rowid order is the order of insertion: a plain scan, made explicit.
constexpr const char* kSelectAll = "select * from DownLoadInfo order by rowid";
constexpr const char* kSelectRecord = "select * from DownLoadInfo where videoId=?";
constexpr const char* kInsertRecord =
    "insert into DownLoadInfo (title,videoId,size,previewUrl,downloadUrl,type,status,savepath,downloadPersent,"
    "numberOfFinished,tags) values(?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kUpdateRecord =
    "update DownLoadInfo set savepath=?,status=?,size=?,downloadPersent=?,numberOfFinished=? where videoId=?";
constexpr const char* kDeleteRecord = "delete from DownLoadInfo where videoId=?";
constexpr const char* kSelectPlayInfo = "select * from PlayInfo where videoId=?";
constexpr const char* kUpdatePlayInfo = "update PlayInfo set currentTime=? where videoId=?";
constexpr const char* kInsertPlayInfo = "insert into PlayInfo (videoId,currentTime) values(?,?)";
constexpr const char* kDeletePlayInfo = "delete from PlayInfo where videoId=?";

// Column of a result row by name, without regard to case; -1 when absent.
int columnIndex(sqlite3_stmt* stmt, const char* name) {
    int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(stmt, i);
        if (column && strcasecmp(column, name) == 0) return i;
    }
    return -1;
}

std::string textColumn(sqlite3_stmt* stmt, int index) {
    if (index < 0) return {};
    const unsigned char* text = sqlite3_column_text(stmt, index);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
}

std::int64_t integerColumn(sqlite3_stmt* stmt, int index) {
    return index < 0 ? 0 : sqlite3_column_int64(stmt, index);
}

double realColumn(sqlite3_stmt* stmt, int index) { return index < 0 ? 0 : sqlite3_column_double(stmt, index); }

std::shared_ptr<DownloadModel> recordFromRow(sqlite3_stmt* stmt) {
    auto record = std::make_shared<DownloadModel>();
    record->setTitle(textColumn(stmt, columnIndex(stmt, "title")));
    record->setVideo_id(textColumn(stmt, columnIndex(stmt, "videoId")));
    record->setVideo_size(integerColumn(stmt, columnIndex(stmt, "size")));
    record->setPreview_url(textColumn(stmt, columnIndex(stmt, "previewUrl")));
    record->setDownload_url(textColumn(stmt, columnIndex(stmt, "downloadUrl")));
    record->setType(static_cast<std::int32_t>(integerColumn(stmt, columnIndex(stmt, "type"))));
    record->setStatus(static_cast<std::int32_t>(integerColumn(stmt, columnIndex(stmt, "status"))));
    record->setSavepath(textColumn(stmt, columnIndex(stmt, "savepath")));
    record->setDownloadPersent(static_cast<float>(realColumn(stmt, columnIndex(stmt, "downloadPersent"))));
    record->setNumberOfFinished(integerColumn(stmt, columnIndex(stmt, "numberOfFinished")));
    record->setTags(textColumn(stmt, columnIndex(stmt, "tags")));
    return record;
}

// Creates an empty file readable by its owner only; false when none could be made.
bool createEmptyFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void fsyncPath(const std::filesystem::path& path, bool& ok) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) ok = false;
    if (fd >= 0) ::close(fd);
}

// A new database is built beside its place, with its schema and journal
// mode in one transaction and no syncs, then synced once and linked into
// place: creating it costs one sync of the file and one of the folder, and
// a run cut short leaves either no database or a complete one. False when
// it could not be made (the caller falls back to an empty file). `ours`
// tells whether the file in place is the one built here, schema and all.
bool createDatabase(const std::filesystem::path& path, bool& ours) {
    ours = false;
    std::string tmp = path.string() + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());  // mode 0600
    if (fd < 0) return false;
    ::close(fd);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              exec(db, "PRAGMA synchronous=OFF") && exec(db, "PRAGMA journal_mode=WAL") && exec(db, "BEGIN") &&
              exec(db, kCreateDownLoadInfo) && exec(db, kCreatePlayInfo) && exec(db, "COMMIT");
    if (sqlite3_close(db) != SQLITE_OK) ok = false;
    if (ok) fsyncPath(tmp, ok);
    // link() never replaces a database another process made meanwhile.
    if (ok) {
        ours = ::link(tmp.c_str(), path.c_str()) == 0;
        if (!ours && errno != EEXIST) ok = false;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((tmp + suffix).c_str());
    if (ok) fsyncPath(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), ok);
    if (!ok) ours = false;
    return ok || std::filesystem::exists(path);
}

}  // namespace

// A cached prepared statement, reset and unbound when the operation ends.
class DatabaseManager::Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
    Statement& operator=(Statement&&) = delete;
    ~Statement() {
        if (!stmt_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    // An empty text is an absent one: NULL. The text outlives the statement's use.
    void bind(int index, const std::string& text) {
        if (text.empty()) {
            sqlite3_bind_null(stmt_, index);
        } else {
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }

private:
    sqlite3_stmt* stmt_;
};

DatabaseManager& DatabaseManager::sharedDatabaseManager() {
    return platform::sharedInstance<DatabaseManager>(
        [] { return std::make_unique<DatabaseManager>(getFullDatabasePathFromFileName(kFileName)); });
}

std::filesystem::path DatabaseManager::getFullDatabasePathFromFileName(const std::string& fileName) {
    return platform::Environment::current().documents() / fileName;
}

DatabaseManager::DatabaseManager(const std::filesystem::path& path) : path_(path) { open(); }

DatabaseManager::~DatabaseManager() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    if (_database) sqlite3_close(_database);
}

void DatabaseManager::open() {
    std::error_code ec;
    bool haveFile = false;
    bool built = false;  // made here with its schema: no need to run it again
    if (!path_.empty()) {
        haveFile = std::filesystem::exists(path_, ec);
        if (!haveFile) {
            auto seed = platform::Environment::current().pathForResource("AppInfo", "sqlite");
            if (!seed.empty() && std::filesystem::copy_file(seed, path_, ec)) {
                std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                             ec);
                haveFile = true;
            } else {
                haveFile = createDatabase(path_, built) || createEmptyFile(path_);
            }
        }
    }
    // Without a file the data lives in memory and ends with the run.
    const std::string target = haveFile ? path_.string() : std::string(":memory:");
    if (sqlite3_open_v2(target.c_str(), &_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // Nothing more: every later statement fails and reads as no rows.
        sqlite3_close(_database);
        _database = nullptr;
        return;
    }
    // Another process holding the write lock is waited for, not failed at once.
    sqlite3_busy_timeout(_database, kBusyTimeoutMs);
    // WAL with NORMAL keeps each progress write cheap (no sync per commit)
    // and the data durable across a crash of the app. The journal mode
    // cannot change inside a transaction, so the pragmas come first.
    sqlite3_exec(_database, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(_database, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (built) usable_ = true;
    else creatTable();
}

void DatabaseManager::creatTable() {
    // Both tables in one transaction: a new database pays its syncs once.
    const bool inTransaction = sqlite3_exec(_database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    usable_ = true;
    for (const char* sql : {kCreateDownLoadInfo, kCreatePlayInfo}) {
        if (sqlite3_exec(_database, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            usable_ = false;
            std::cerr << "create table failed" << sqlite3_errmsg(_database) << std::endl;
        }
    }
    if (inTransaction && sqlite3_exec(_database, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        usable_ = false;
        std::cerr << "create table failed" << sqlite3_errmsg(_database) << std::endl;
        sqlite3_exec(_database, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

DatabaseManager::Statement DatabaseManager::prepare(const char* sql) {
    if (!_database) return Statement(nullptr);
    if (auto it = cache_.find(sql); it != cache_.end()) return Statement(it->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(_database, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Statement(nullptr);
    }
    cache_.emplace(sql, stmt);
    return Statement(stmt);
}

std::vector<std::shared_ptr<DownloadModel>> DatabaseManager::getAllRecords() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<DownloadModel>> records;
    auto stmt = prepare(kSelectAll);
    if (!stmt) return records;
    while (stmt.step() == SQLITE_ROW) records.push_back(recordFromRow(stmt.get()));
    return records;
}

std::shared_ptr<DownloadModel> DatabaseManager::getRecordWithVideoId(const std::string& videoId) {
    std::lock_guard lock(mutex_);
    auto stmt = prepare(kSelectRecord);
    if (stmt) {
        stmt.bind(1, videoId);
        if (stmt.step() == SQLITE_ROW) return recordFromRow(stmt.get());
    }
    return std::make_shared<DownloadModel>();
}

bool DatabaseManager::existsLocked(const char* sql, const std::string& videoId) {
    auto stmt = prepare(sql);
    if (!stmt) return false;
    stmt.bind(1, videoId);
    return stmt.step() == SQLITE_ROW;
}

bool DatabaseManager::isExistDataForVideoId(const std::string& videoId) {
    std::lock_guard lock(mutex_);
    return existsLocked(kSelectRecord, videoId);
}

bool DatabaseManager::insertDataForModel(const DownloadModel& model) {
    // NULL may repeat in a SQLite primary key: a record without an id would never be found again.
    if (model.video_id().empty()) return false;
    std::lock_guard lock(mutex_);
    if (existsLocked(kSelectRecord, model.video_id())) return updateLocked(model);
    auto stmt = prepare(kInsertRecord);
    if (!stmt) return false;
    stmt.bind(1, model.title());
    stmt.bind(2, model.video_id());
    stmt.bind(3, model.video_size());
    stmt.bind(4, model.preview_url());
    stmt.bind(5, model.download_url());
    stmt.bind(6, static_cast<std::int64_t>(model.type()));
    stmt.bind(7, static_cast<std::int64_t>(model.status()));
    stmt.bind(8, model.savepath());
    stmt.bind(9, static_cast<double>(model.downloadPersent()));
    stmt.bind(10, model.numberOfFinished());
    stmt.bind(11, model.tags());
    return stmt.step() == SQLITE_DONE;
}

bool DatabaseManager::updateLocked(const DownloadModel& model) {
    auto stmt = prepare(kUpdateRecord);
    if (!stmt) return false;
    stmt.bind(1, model.savepath());
    stmt.bind(2, static_cast<std::int64_t>(model.status()));
    stmt.bind(3, model.video_size());
    stmt.bind(4, static_cast<double>(model.downloadPersent()));
    stmt.bind(5, model.numberOfFinished());
    stmt.bind(6, model.video_id());
    return stmt.step() == SQLITE_DONE && sqlite3_changes(_database) > 0;
}

bool DatabaseManager::updateDataForModel(const DownloadModel& model) {
    std::lock_guard lock(mutex_);
    return updateLocked(model);
}

bool DatabaseManager::deleteDataForVideoId(const std::string& videoId) {
    std::lock_guard lock(mutex_);
    auto stmt = prepare(kDeleteRecord);
    if (!stmt) return false;
    stmt.bind(1, videoId);
    return stmt.step() == SQLITE_DONE;
}

bool DatabaseManager::isExistPlayInfoForVideoId(const std::string& videoId) {
    std::lock_guard lock(mutex_);
    return existsLocked(kSelectPlayInfo, videoId);
}

bool DatabaseManager::recordVideoPlayProgressWithVideoId(const std::string& videoId, float currentTime) {
    // Without an id the row could never be found again (NULL never matches).
    if (videoId.empty()) return false;
    std::lock_guard lock(mutex_);
    const bool exists = existsLocked(kSelectPlayInfo, videoId);
    auto stmt = prepare(exists ? kUpdatePlayInfo : kInsertPlayInfo);
    if (!stmt) return false;
    if (exists) {
        stmt.bind(1, static_cast<double>(currentTime));
        stmt.bind(2, videoId);
    } else {
        stmt.bind(1, videoId);
        stmt.bind(2, static_cast<double>(currentTime));
    }
    return stmt.step() == SQLITE_DONE;
}

float DatabaseManager::getVideoPlayProgressWithVideoId(const std::string& videoId) {
    std::lock_guard lock(mutex_);
    auto stmt = prepare(kSelectPlayInfo);
    if (!stmt) return 0;
    stmt.bind(1, videoId);
    if (stmt.step() != SQLITE_ROW) return 0;
    return static_cast<float>(realColumn(stmt.get(), columnIndex(stmt.get(), "currentTime")));
}

bool DatabaseManager::deleteVideoPlayProgressWithVideoId(const std::string& videoId) {
    std::lock_guard lock(mutex_);
    auto stmt = prepare(kDeletePlayInfo);
    if (!stmt) return false;
    stmt.bind(1, videoId);
    return stmt.step() == SQLITE_DONE;
}
