/*
 * Exercises the shared SQLite store of download records (table DownLoadInfo) and play positions
 * (table PlayInfo) on a fresh app home for each test. Tests reach the store through db(), inspect
 * the file separately with query() on a read-only connection of their own, and call restart() so
 * the next db() reopens the file. The checks cover file creation and mode, copying a seed from the
 * bundle, value round trips and upsert rules, row order, an unreadable or unplaceable file, two
 * threads sharing the store, and waiting on another connection's write lock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/store/DatabaseManager.hpp"
#include "platform/foundation/DispatchQueue.hpp"
#include "platform/foundation/Environment.hpp"
#include "tests/support/AppHome.hpp"

namespace {

// Builds a queued record whose text fields all derive from id, so a reread can be matched field by
// field. Size, percent, finished count and save path are left unset.
DownloadModel makeRecord(const std::string& id, std::int32_t type = DownloadTypeHLS) {
    DownloadModel m;
    m.setTitle("title " + id);
    m.setVideo_id(id);
    m.setPreview_url("http://img/" + id);
    m.setDownload_url("http://media/" + id + ".m3u8");
    m.setType(type);
    m.setStatus(DownloadStatusQueued);
    m.setTags("tag");
    return m;
}

// Keeps the given order, so comparisons check row order as well as content.
std::vector<std::string> ids(const std::vector<std::shared_ptr<DownloadModel>>& records) {
    std::vector<std::string> out;
    for (auto& r : records) out.push_back(r->video_id());
    return out;
}

// Runs one statement on its own connection and gives the first column of each row.
std::vector<std::string> query(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Opening read-only means the probe can never create or alter the file. If the open fails, the
    // result is an empty list.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                auto* t = sqlite3_column_text(stmt, 0);
                // A SQL NULL becomes the text "NULL" so that it is not confused with an empty
                // string.
                rows.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
        }
        // sqlite3_finalize accepts a null statement, so this also runs when prepare failed.
        sqlite3_finalize(stmt);
    }
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle still has to be
    // closed; closing null does nothing.
    sqlite3_close(db);
    return rows;
}

class DatabaseManagerTest : public testsupport::AppHomeTest {
protected:
    // The shared manager's file inside the documents folder of this test's home.
    std::filesystem::path dbFile() { return env().documents() / "AppInfo.sqlite"; }
    // Returns the same instance on every call until restart() resets the shared state.
    DatabaseManager& db() { return DatabaseManager::sharedDatabaseManager(); }
    // Closes the connection; the next use opens the file again, as a new run would.
    void restart() { platform::shared::resetAll(); }
};

}  // namespace

// The file must be absent beforehand, so the test shows that the first use creates it, readable
// and writable by the owner only (0600).
TEST_F(DatabaseManagerTest, OpeningCreatesPrivateFileWithBothTables) {
    ASSERT_FALSE(std::filesystem::exists(dbFile()));
    EXPECT_TRUE(db().isUsable());
    ASSERT_TRUE(std::filesystem::exists(dbFile()));
    struct stat st {};
    ASSERT_EQ(::stat(dbFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Ordering by name puts DownLoadInfo before PlayInfo. The find() calls match the exact CREATE
    // text with its column spellings, because other code reads these columns by name.
    auto schema = query(dbFile(), "select sql from sqlite_master where type='table' order by name");
    ASSERT_EQ(schema.size(), 2u);
    EXPECT_NE(schema[0].find("DownLoadInfo (title varchar,size integer,previewUrl varchar,downloadUrl varchar,"
                             "savepath varchar,type integer,status integer,videoId varchar PRIMARY KEY, "
                             "downloadPersent float, numberOfFinished integer, tags varchar)"),
              std::string::npos)
        << schema[0];
    EXPECT_NE(schema[1].find("PlayInfo (videoId varchar PRIMARY KEY,currentTime float)"), std::string::npos);
    // The WAL journal mode is recorded in the file, so a separate connection reports it.
    EXPECT_EQ(query(dbFile(), "pragma journal_mode"), std::vector<std::string>{"wal"});

    // A second start changes nothing.
    db().insertDataForModel(makeRecord("v1"));
    // Reopening an existing file keeps the row inserted before, so the schema step does not
    // rebuild the tables.
    restart();
    EXPECT_TRUE(db().isUsable());
    EXPECT_EQ(ids(db().getAllRecords()), std::vector<std::string>{"v1"});
}

// A seed database placed in the bundle folder is copied into documents on first use, and the copy
// is then used in place of the bundle file.
TEST_F(DatabaseManagerTest, FirstLaunchCopiesASeedFromTheBundle) {
    auto bundle = home / "bundle";
    std::filesystem::create_directories(bundle);
    {
        // The scope closes the seed's connection before the shared manager copies the file.
        DatabaseManager seed(bundle / "AppInfo.sqlite");
        ASSERT_TRUE(seed.insertDataForModel(makeRecord("seeded")));
    }
    // Giving the bundle file every permission makes the 0600 check below prove that the copy's
    // mode is set, not inherited.
    std::filesystem::permissions(bundle / "AppInfo.sqlite", std::filesystem::perms::all);
    env().bundle = bundle;

    EXPECT_EQ(ids(db().getAllRecords()), std::vector<std::string>{"seeded"});
    struct stat st {};
    ASSERT_EQ(::stat(dbFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    db().insertDataForModel(makeRecord("mine"));
    // The bundle file still holds only its seeded row, so the insert of "mine" went to the copy.
    DatabaseManager untouched(bundle / "AppInfo.sqlite");
    EXPECT_EQ(untouched.getAllRecords().size(), 1u) << "the bundle's seed is copied, not used";
}

// 3'000'000'000 and 5'000'000'000 lie beyond the 32-bit signed range, so they show that size and
// finished count are stored and read as 64-bit values. The id contains a quote.
TEST_F(DatabaseManagerTest, RecordRoundTripsWithQuotesAndLargeNumbers) {
    DownloadModel m = makeRecord("a'b");
    m.setVideo_size(3'000'000'000LL);
    m.setNumberOfFinished(5'000'000'000LL);
    m.setDownloadPersent(0.25f);
    m.setStatus(DownloadStatusPaused);
    m.setSavepath("/caches/Video/x");
    ASSERT_TRUE(db().insertDataForModel(m));
    EXPECT_TRUE(db().isExistDataForVideoId("a'b"));

    // The restart makes the reads below come from disk.
    restart();
    auto r = db().getRecordWithVideoId("a'b");
    EXPECT_EQ(r->video_id(), "a'b");
    EXPECT_EQ(r->title(), "title a'b");
    EXPECT_EQ(r->preview_url(), "http://img/a'b");
    EXPECT_EQ(r->download_url(), "http://media/a'b.m3u8");
    EXPECT_EQ(r->video_size(), 3'000'000'000LL);
    EXPECT_EQ(r->numberOfFinished(), 5'000'000'000LL);
    EXPECT_FLOAT_EQ(r->downloadPersent(), 0.25f);
    EXPECT_EQ(r->status(), DownloadStatusPaused);
    EXPECT_EQ(r->type(), DownloadTypeHLS);
    EXPECT_EQ(r->savepath(), "/caches/Video/x");
    EXPECT_EQ(r->tags(), "tag");

    // Ids are values, never SQL.
    db().insertDataForModel(makeRecord("other"));
    // Deleting an id that looks like a SQL condition removes nothing, because the id is bound as a
    // value: both a'b and other remain.
    db().deleteDataForVideoId("x' or '1'='1");
    EXPECT_FALSE(db().isExistDataForVideoId("x' or '1'='1"));
    // An unknown id, here text that would match every row if it were pasted into SQL, gives an
    // empty record, not null.
    EXPECT_EQ(db().getRecordWithVideoId("' or ''='")->video_id(), "");
    EXPECT_EQ(db().getAllRecords().size(), 2u);
    db().deleteDataForVideoId("a'b");
    EXPECT_EQ(ids(db().getAllRecords()), std::vector<std::string>{"other"});
}

// Fields never set before the insert read back as zero or empty.
TEST_F(DatabaseManagerTest, NewRecordReadsBackEmptyAndUnknownIdGivesEmptyRecord) {
    DownloadModel m = makeRecord("fresh");
    ASSERT_TRUE(db().insertDataForModel(m));
    auto r = db().getRecordWithVideoId("fresh");
    EXPECT_EQ(r->downloadPersent(), 0.0f);
    EXPECT_EQ(r->numberOfFinished(), 0);
    EXPECT_EQ(r->savepath(), "");
    EXPECT_EQ(r->video_size(), 0);

    // A missing id still returns a non-null record, with empty id and title and status 0.
    auto none = db().getRecordWithVideoId("missing");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->video_id(), "");
    EXPECT_EQ(none->status(), 0);
    EXPECT_EQ(none->title(), "");
    EXPECT_FALSE(db().isExistDataForVideoId("missing"));
    // Updating a missing id fails and creates no row, as the second existence check shows.
    EXPECT_FALSE(db().updateDataForModel(makeRecord("missing")));
    EXPECT_FALSE(db().isExistDataForVideoId("missing"));
}

// A second insert for an existing id keeps title, both URLs, tags and type from the first insert.
// It takes savepath, status, size, percent and finished count from the new model.
TEST_F(DatabaseManagerTest, InsertOfExistingIdChangesOnlyTheFiveProgressFields) {
    db().insertDataForModel(makeRecord("v", DownloadTypeFile));
    DownloadModel again = makeRecord("v", DownloadTypeHLS);
    again.setTitle("new title");
    again.setDownload_url("http://elsewhere");
    again.setPreview_url("http://img/new");
    again.setTags("new tags");
    again.setSavepath("/p");
    again.setStatus(DownloadStatusFinished);
    again.setVideo_size(123);
    again.setDownloadPersent(1.0f);
    again.setNumberOfFinished(9);
    ASSERT_TRUE(db().insertDataForModel(again));

    auto r = db().getRecordWithVideoId("v");
    EXPECT_EQ(r->title(), "title v");
    EXPECT_EQ(r->download_url(), "http://media/v.m3u8");
    EXPECT_EQ(r->preview_url(), "http://img/v");
    EXPECT_EQ(r->tags(), "tag");
    EXPECT_EQ(r->type(), DownloadTypeFile);
    EXPECT_EQ(r->savepath(), "/p");
    EXPECT_EQ(r->status(), DownloadStatusFinished);
    EXPECT_EQ(r->video_size(), 123);
    EXPECT_FLOAT_EQ(r->downloadPersent(), 1.0f);
    EXPECT_EQ(r->numberOfFinished(), 9);
    // Still one row: the second insert updated the record instead of adding a duplicate.
    EXPECT_EQ(db().getAllRecords().size(), 1u);
}

// An empty video id is refused every time. The direct count confirms that nothing reached the
// table.
TEST_F(DatabaseManagerTest, RecordWithoutVideoIdIsRefused) {
    DownloadModel noId = makeRecord("");
    EXPECT_FALSE(db().insertDataForModel(noId));
    EXPECT_FALSE(db().insertDataForModel(noId));
    EXPECT_TRUE(db().getAllRecords().empty());
    EXPECT_EQ(query(dbFile(), "select count(*) from DownLoadInfo"), std::vector<std::string>{"0"});
}

// After a is deleted and inserted again it comes last (c, b, d, a), so order follows insertion,
// not the id.
TEST_F(DatabaseManagerTest, RecordsKeepInsertionOrderAcrossRestarts) {
    for (const char* id : {"c", "a", "b", "d"}) db().insertDataForModel(makeRecord(id));
    db().deleteDataForVideoId("a");
    db().insertDataForModel(makeRecord("a"));
    const std::vector<std::string> expected{"c", "b", "d", "a"};
    EXPECT_EQ(ids(db().getAllRecords()), expected);
    restart();
    // The same order survives reopening the file.
    EXPECT_EQ(ids(db().getAllRecords()), expected);
}

// An unknown id reads as position 0 and counts as absent. Recording twice for v'1 keeps only the
// later value, 61.25.
TEST_F(DatabaseManagerTest, PlayPositionsOneRowPerVideo) {
    EXPECT_EQ(db().getVideoPlayProgressWithVideoId("v'1"), 0.0f);
    EXPECT_FALSE(db().isExistPlayInfoForVideoId("v'1"));
    db().recordVideoPlayProgressWithVideoId("v'1", 12.5f);
    db().recordVideoPlayProgressWithVideoId("v'1", 61.25f);
    db().recordVideoPlayProgressWithVideoId("v2", 3.0f);
    EXPECT_TRUE(db().isExistPlayInfoForVideoId("v'1"));
    // The raw query doubles the quote to match v'1 and finds exactly one row.
    EXPECT_EQ(query(dbFile(), "select count(*) from PlayInfo where videoId='v''1'"), std::vector<std::string>{"1"});

    restart();
    EXPECT_FLOAT_EQ(db().getVideoPlayProgressWithVideoId("v'1"), 61.25f);
    db().deleteVideoPlayProgressWithVideoId("v'1");
    EXPECT_FALSE(db().isExistPlayInfoForVideoId("v'1"));
    EXPECT_EQ(db().getVideoPlayProgressWithVideoId("v'1"), 0.0f);
    EXPECT_FLOAT_EQ(db().getVideoPlayProgressWithVideoId("v2"), 3.0f);

    // An empty id is not stored: after the delete only v2's row remains.
    db().recordVideoPlayProgressWithVideoId("", 5.0f);
    EXPECT_EQ(query(dbFile(), "select count(*) from PlayInfo"), std::vector<std::string>{"1"});
}

// A file that was created beforehand with the same table names but differently cased columns is
// opened as it is. Reads find the columns without regard to case.
TEST_F(DatabaseManagerTest, ColumnNamesAreReadWithoutRegardToCase) {
    std::filesystem::create_directories(env().documents());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE DownLoadInfo (TITLE varchar,Size integer,PREVIEWURL varchar,DownloadURL "
                           "varchar,SavePath varchar,Type integer,STATUS integer,VideoID varchar PRIMARY KEY, "
                           "DownloadPersent float, NumberOfFinished integer, Tags varchar);"
                           "INSERT INTO DownLoadInfo VALUES('T',3000000000,'P','D','S',1,3,'v',0.5,7,'G');"
                           "CREATE TABLE PlayInfo (VIDEOID varchar PRIMARY KEY,CurrentTime float);"
                           "INSERT INTO PlayInfo VALUES('v',42.5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    auto r = db().getRecordWithVideoId("v");
    EXPECT_EQ(r->title(), "T");
    // The value 3000000000 in the Size column reads back whole as a 64-bit number.
    EXPECT_EQ(r->video_size(), 3'000'000'000LL);
    EXPECT_EQ(r->preview_url(), "P");
    EXPECT_EQ(r->download_url(), "D");
    EXPECT_EQ(r->savepath(), "S");
    EXPECT_EQ(r->type(), 1);
    EXPECT_EQ(r->status(), 3);
    EXPECT_FLOAT_EQ(r->downloadPersent(), 0.5f);
    EXPECT_EQ(r->numberOfFinished(), 7);
    EXPECT_EQ(r->tags(), "G");
    EXPECT_FLOAT_EQ(db().getVideoPlayProgressWithVideoId("v"), 42.5f);
}

// A documents file of 4096 bytes that are not a database makes table creation fail. The manager
// logs this to stderr and reports itself unusable, and every call then refuses or reads empty.
TEST_F(DatabaseManagerTest, GarbageFileIsLoggedKeptAndReadsAsEmpty) {
    std::filesystem::create_directories(env().documents());
    const std::string garbage(4096, '\x5a');
    {
        std::ofstream out(dbFile(), std::ios::binary);
        out << garbage;
    }
    // Stderr is captured around the first db() call because that call opens the file.
    testing::internal::CaptureStderr();
    auto& d = db();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("create table failed"), std::string::npos) << log;
    EXPECT_FALSE(d.isUsable());

    EXPECT_FALSE(d.insertDataForModel(makeRecord("v")));
    EXPECT_TRUE(d.getAllRecords().empty());
    EXPECT_EQ(d.getRecordWithVideoId("v")->video_id(), "");
    EXPECT_FALSE(d.isExistDataForVideoId("v"));
    d.recordVideoPlayProgressWithVideoId("v", 3);
    EXPECT_EQ(d.getVideoPlayProgressWithVideoId("v"), 0.0f);

    // After the reset the file's bytes are compared, showing it was neither replaced nor renamed.
    restart();
    std::ifstream in(dbFile(), std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage) << "the unreadable file is left as it was";
}

TEST_F(DatabaseManagerTest, WithoutAFileTheDatabaseLivesInMemory) {
    // Documents cannot hold the file: a plain file sits where the folder should be.
    std::filesystem::remove_all(env().documents());
    { std::ofstream(env().documents()) << "x"; }
    // With no place for the file the manager is still usable, but its rows live only as long as
    // the connection.
    EXPECT_TRUE(db().isUsable());
    ASSERT_TRUE(db().insertDataForModel(makeRecord("m")));
    EXPECT_EQ(ids(db().getAllRecords()), std::vector<std::string>{"m"});
    restart();
    // The reset drops the in-memory database, so nothing is left.
    EXPECT_TRUE(db().getAllRecords().empty());
}

// The background queue and the main thread insert the same 300 "s" ids at once. With no refusals,
// the second insert of each id acts as an update. The background also inserts and updates 300 "b"
// ids, which makes 600 rows in all.
TEST_F(DatabaseManagerTest, MainThreadAndBackgroundQueueShareTheConnection) {
    auto& d = db();
    constexpr int kRecords = 300;
    platform::DispatchQueue background("test.downloads");
    std::atomic<int> refused{0};
    // Both sides insert the same "s" ids: the check-then-insert is one operation.
    background.async([&] {
        for (int i = 0; i < kRecords; ++i) {
            if (!d.insertDataForModel(makeRecord("s" + std::to_string(i)))) ++refused;
            DownloadModel own = makeRecord("b" + std::to_string(i));
            if (!d.insertDataForModel(own)) ++refused;
            own.setStatus(DownloadStatusDownloading);
            own.setNumberOfFinished(i);
            d.updateDataForModel(own);
        }
    });
    for (int i = 0; i < kRecords; ++i) {
        if (!d.insertDataForModel(makeRecord("s" + std::to_string(i)))) ++refused;
        // Positions cycle through seven ids (i % 7), so PlayInfo ends with 7 rows.
        d.recordVideoPlayProgressWithVideoId("v" + std::to_string(i % 7), static_cast<float>(i));
        // Every 50th pass also reads the whole table while the other thread writes.
        if (i % 50 == 0) (void)d.getAllRecords();
    }
    // All counting waits until the background loop has drained.
    background.waitUntilIdle();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(d.getAllRecords().size(), static_cast<std::size_t>(2 * kRecords));
    EXPECT_EQ(query(dbFile(), "select count(*) from PlayInfo"), std::vector<std::string>{"7"});
    // b299's last update set finished count 299 and the Downloading status.
    auto last = d.getRecordWithVideoId("b299");
    EXPECT_EQ(last->numberOfFinished(), 299);
    EXPECT_EQ(last->status(), DownloadStatusDownloading);
}

// Another process holding the write lock made an insert fail at once and
// the row was lost; now the insert waits for the lock.
TEST_F(DatabaseManagerTest, AnInsertWaitsWhileAnotherConnectionHoldsTheWriteLock) {
    // Opening the shared store first makes sure the file and tables exist before the other
    // connection locks it.
    ASSERT_TRUE(db().isUsable());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock for the other connection and holds it until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; insert into PlayInfo (videoId,currentTime) values('x',1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The insert runs on its own thread so that the test can watch it block.
    auto inserted = std::async(std::launch::async, [this] { return db().insertDataForModel(makeRecord("v1")); });
    // Without a busy time-out the insert would already have failed.
    EXPECT_EQ(inserted.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Once COMMIT releases the lock, the waiting insert succeeds, and the other connection's
    // PlayInfo row is visible too.
    EXPECT_TRUE(inserted.get());
    EXPECT_EQ(ids(db().getAllRecords()), (std::vector<std::string>{"v1"}));
    EXPECT_TRUE(db().isExistPlayInfoForVideoId("x"));
}

// A new database is built aside and moved into place complete, in WAL mode.
TEST_F(DatabaseManagerTest, ANewDatabaseArrivesCompleteInWalModeWithNothingLeftBeside) {
    ASSERT_TRUE(db().isUsable());
    EXPECT_EQ(query(dbFile(), "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
    EXPECT_EQ(query(dbFile(), "select name from sqlite_master where type='table' order by name"),
              (std::vector<std::string>{"DownLoadInfo", "PlayInfo"}));
    // No entry whose name starts with "AppInfo.sqlite." may remain beside the file. The -wal and
    // -shm companions use a dash, so they pass.
    for (auto& e : std::filesystem::directory_iterator(dbFile().parent_path())) {
        EXPECT_FALSE(e.path().filename().string().starts_with("AppInfo.sqlite."))
            << e.path().filename() << " left behind";
    }
}
