// The latest list with 10,000 rows: a reload and a scroll from top to
// bottom, one screen at a time, build only the rows in view. Compared with
// the toolkit's own table of plain rows scrolled the same way.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/TableView.hpp"
#include "screens/home/HotLastViewController.hpp"
#include "screens/home/RankLastCell.hpp"

using namespace platform::ui;

namespace {

// Row count both data sources report; the latest list ends up with exactly this many because only
// a reload returns records.
constexpr long kRows = 10000;

// The latest list with its server replaced by 10,000 records at hand.
class LocalLatestList : public HotLastViewController {
protected:
    // A reload hands back every record in one page and any other fetch an empty page, so loading
    // more never adds rows and each pass lays out the same 10,000; done is called before fetchPage
    // returns.
    void fetchPage(bool reload, std::function<void(Page)> done) override {
        done(makePage(reload ? *records() : Rows{}, std::nullopt, std::nullopt));
    }

private:
    // Built on the first call and the same vector returned afterwards, so the timed reloads reuse
    // the models rather than creating them. Values vary with i: rank ids run 100000 to 109999, and
    // the duration wraps, e.g. i = 4005 gives 30 + 5 = 35.
    static std::shared_ptr<std::vector<std::shared_ptr<RankLastModel>>> records() {
        static auto list = [] {
            auto v = std::make_shared<std::vector<std::shared_ptr<RankLastModel>>>();
            for (long i = 0; i < kRows; ++i) {
                auto r = std::make_shared<RankLastModel>();
                r->setRank_id(std::to_string(100000 + i));
                r->setVideo_title("最新视频 " + std::to_string(i));
                r->setVideo_thumbimg("http://127.0.0.1/img/" + std::to_string(i) + ".jpg");
                r->setView_count(std::to_string(i * 7));
                r->setComment_count(std::to_string(i * 3));
                r->setDuration(std::to_string(30 + i % 4000));
                v->push_back(r);
            }
            return v;
        }();
        return list;
    }
};

// Baseline source: fixed-height rows whose cells come from the reuse pool under "Row" and are
// created only when the pool is empty; the tag write is the whole per-row setup.
struct PlainRows : TableViewDataSource, TableViewDelegate {
    long numberOfRows(TableView&, long) override { return kRows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        auto cell = tv.dequeueReusableCell("Row");
        if (!cell) cell = View::make<TableViewCell>("Row");
        cell->tag = static_cast<int>(ip.row);
        return cell;
    }
    std::optional<double> heightForRow(TableView&, IndexPath) override { return 80; }
};

// Peak resident size of the whole process so far, not of one benchmark; ru_maxrss is in KiB on
// Linux, hence the division.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Scrolls from the top to the bottom, one screen per step; the steps taken.
long scrollThrough(TableView& table) {
    // For the toolkit table, 10,000 rows of 80 give 800,000 of content and a 455 screen, so bottom
    // is 799,545. y goes 0, 455, … 799,435, then 799,890 is clamped to bottom and ends the loop:
    // 1,759 steps. Content shorter than a screen gives one step at 0. The height is re-read on
    // each step.
    const double screen = table.frame().height;
    long screens = 0;
    for (double y = 0;; y += screen) {
        const double bottom = std::max(0.0, table.contentSize.height - screen);
        table.setContentOffset({0, std::min(y, bottom)});
        ++screens;
        if (y >= bottom) break;
    }
    return screens;
}

}  // namespace

static void BM_LatestListReloadAndScroll(benchmark::State& state) {
    platform::RunLoop::main().useManualClock();
    auto list = std::make_shared<LocalLatestList>();
    // The type is set before the view loads because loading runs the first reload.
    list->setType(ScreenTypeLatest);
    list->loadViewIfNeeded();  // the first reload
    auto table = list->tableView();
    long screens = 0;
    std::size_t built = 0;
    for (auto _ : state) {
        // cellsRequested only grows, so the difference counts the cells asked for in this pass
        // alone.
        const std::size_t before = table->cellsRequested();
        list->reloadTableViewDataSource();
        table->reloadIfNeeded();
        screens += scrollThrough(*table);
        built += table->cellsRequested() - before;
    }
    // screens_per_pass is the mean step count, rows_built_per_screen spreads the cell requests
    // over those steps, and time_per_screen, as an inverted rate, reports time per step.
    state.counters["screens_per_pass"] = static_cast<double>(screens) / static_cast<double>(state.iterations());
    state.counters["rows_built_per_screen"] = static_cast<double>(built) / static_cast<double>(screens);
    state.counters["time_per_screen"] = benchmark::Counter(static_cast<double>(screens),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Cells the table holds after the last pass: the pooled RankLastCell ones plus those on
    // screen.
    state.counters["pool_cells"] = static_cast<double>(table->reusePoolSize(RankLastCell::kReuseIdentifier) +
                                                       table->visibleCells().size());
    state.counters["peak_MiB"] = peakMiB();
    list.reset();
    platform::shared::resetAll();
}
BENCHMARK(BM_LatestListReloadAndScroll)->Unit(benchmark::kMillisecond);

static void BM_ToolkitTableReloadAndScroll(benchmark::State& state) {
    auto rows = std::make_shared<PlainRows>();
    auto table = View::make<TableView>(Rect{0, 0, 320, 455});
    table->setDataSource(rows);
    table->setDelegate(rows);
    long screens = 0;
    std::size_t built = 0;
    for (auto _ : state) {
        const std::size_t before = table->cellsRequested();
        // The previous pass ended at the bottom, so the offset goes back to the top first and the
        // reload builds the top rows that scrollThrough's first step shows.
        table->setContentOffset({0, 0});
        table->reloadData();
        table->reloadIfNeeded();
        screens += scrollThrough(*table);
        built += table->cellsRequested() - before;
    }
    state.counters["screens_per_pass"] = static_cast<double>(screens) / static_cast<double>(state.iterations());
    state.counters["rows_built_per_screen"] = static_cast<double>(built) / static_cast<double>(screens);
    state.counters["time_per_screen"] = benchmark::Counter(static_cast<double>(screens),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MiB"] = peakMiB();
    platform::shared::resetAll();
}
BENCHMARK(BM_ToolkitTableReloadAndScroll)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
