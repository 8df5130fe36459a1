// A table of many rows: reloading and scrolling build only the visible
// cells, so their cost follows the screen, not the row count (apart from
// the row heights the phone also asks for every row).
#include <benchmark/benchmark.h>

#include "platform/foundation/Environment.hpp"
#include "platform/ui/TableView.hpp"

using namespace platform::ui;

namespace {
struct Rows : TableViewDataSource, TableViewDelegate {
    long count = 0;
    long numberOfRows(TableView&, long) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        auto cell = tv.dequeueReusableCell("Row");
        if (!cell) cell = View::make<TableViewCell>("Row");
        cell->tag = static_cast<int>(ip.row);
        return cell;
    }
    std::optional<double> heightForRow(TableView&, IndexPath) override { return 80; }
};
}  // namespace

static void BM_ReloadLargeTable(benchmark::State& state) {
    auto rows = std::make_shared<Rows>();
    rows->count = state.range(0);
    auto table = View::make<TableView>(Rect{0, 0, 320, 568});
    table->setDataSource(rows);
    table->setDelegate(rows);
    for (auto _ : state) {
        table->reloadData();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
    state.counters["cells_built_per_reload"] =
        static_cast<double>(table->cellsRequested()) / static_cast<double>(state.iterations());
    platform::shared::resetAll();
}
BENCHMARK(BM_ReloadLargeTable)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void BM_ScrollLargeTable(benchmark::State& state) {
    auto rows = std::make_shared<Rows>();
    rows->count = 10000;
    auto table = View::make<TableView>(Rect{0, 0, 320, 568});
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadIfNeeded();
    double y = 0;
    for (auto _ : state) {
        y = y > 700000 ? 0 : y + 40;  // half a row per frame
        table->setContentOffset({0, y});
    }
    platform::shared::resetAll();
}
BENCHMARK(BM_ScrollLargeTable)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
