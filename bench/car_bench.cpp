// Car steps of 0.01 s per second for 1 and 32 demo touring cars (bench/fleet.h), either
// straight ahead (second argument 0) or each on its own circle (1). Each
// benchmark iteration is one physics world step; "items" are car steps, so items per second
// over 100 is how many cars one core runs in real time, and realtime_x is how many times
// faster than real time the whole fleet runs.
#include <benchmark/benchmark.h>

#include "fleet.h"

namespace {

void BM_CarSteps(benchmark::State& state)
{
    Fleet fleet(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        fleet.Step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * fleet.count);
    // Real-time factor: simulated seconds per wall-clock second for the whole fleet.
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CarSteps)
    ->Args({1, 0})
    ->Args({32, 0})
    ->Args({1, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
