// One tick of the action ticker with many registered actions: the tick runs
// 60 times a second for the life of the process, so it must stay cheap
// (target: under 20 microseconds with 1,000 actions).
#include <benchmark/benchmark.h>

#include "core/util/GameEngine.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"

static void BM_TickWithActions(benchmark::State& state) {
    platform::shared::resetAll();
    platform::RunLoop::main().useManualClock();
    auto& engine = GameEngine::sharedEngine();
    long fired = 0;
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        // Pages' overlay actions: period 120, half of them switched off.
        engine.registerAction([&fired] { ++fired; }, 120, i % 2 ? "CommentIlandMove" : "Other");
    }
    engine.setValid(false, "Other");
    for (auto _ : state) engine.timerAction();
    benchmark::DoNotOptimize(fired);
    state.counters["actions"] = n;
    platform::shared::resetAll();
}
BENCHMARK(BM_TickWithActions)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A tick on which every action is due (the worst tick: all fire).
static void BM_TickAllDue(benchmark::State& state) {
    platform::shared::resetAll();
    auto& engine = GameEngine::sharedEngine();
    long fired = 0;
    for (int i = 0; i < 1000; ++i) engine.registerAction([&fired] { ++fired; }, 1, "a");
    for (auto _ : state) engine.timerAction();
    benchmark::DoNotOptimize(fired);
    platform::shared::resetAll();
}
BENCHMARK(BM_TickAllDue)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
