// Download-record progress writes and play-position writes per second on a
// real file (WAL, synchronous=NORMAL), as the download manager and the
// video page make them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/store/DatabaseManager.hpp"

namespace {

// Rows inserted before timing starts; calls cycle over them by n % kRecords.
constexpr int kRecords = 100;
constexpr int kCalls = 10'000;

// Each benchmark builds its own database in a folder named by process id, cleared first so old
// rows from a run with the same id cannot remain.
struct TempDatabase {
    TempDatabase() {
        folder = std::filesystem::temp_directory_path() / ("matchday-dbbench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        db = std::make_unique<DatabaseManager>(folder / "AppInfo.sqlite");
        for (int i = 0; i < kRecords; ++i) {
            DownloadModel m;
            m.setVideo_id("video-" + std::to_string(i));
            m.setTitle("title");
            m.setDownload_url("http://media.example.com/" + std::to_string(i) + ".m3u8");
            m.setType(DownloadTypeHLS);
            records.push_back(m);
            db->insertDataForModel(m);
        }
    }
    // The manager is destroyed before the folder is removed, so the database is closed before its
    // file is deleted.
    ~TempDatabase() {
        db.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::unique_ptr<DatabaseManager> db;
    std::vector<DownloadModel> records;
};

void BM_UpdateDataForModel(benchmark::State& state) {
    TempDatabase t;
    std::int64_t n = 0;
    for (auto _ : state) {
        // A reference, so changes accumulate in the kept model; n = 250 writes record 50.
        DownloadModel& m = t.records[n % kRecords];
        m.setStatus(DownloadStatusDownloading);
        m.setSavepath("/caches/Video/" + m.video_id());
        m.setNumberOfFinished(n);
        // Progress cycles through 0 to 0.999; n = 1234 gives 0.234.
        m.setDownloadPersent(static_cast<float>(n % 1000) / 1000.0f);
        benchmark::DoNotOptimize(t.db->updateDataForModel(m));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RecordPlayPosition(benchmark::State& state) {
    TempDatabase t;
    std::int64_t n = 0;
    for (auto _ : state) {
        // The first round inserts, later rounds update: both paths are measured.
        t.db->recordVideoPlayProgressWithVideoId(t.records[n % kRecords].video_id(), static_cast<float>(n));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// 10,000 fixed iterations update each of the 100 records 100 times.
BENCHMARK(BM_UpdateDataForModel)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordPlayPosition)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
