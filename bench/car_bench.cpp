// Car steps of 0.01 s per second for 1 and 32 demo touring cars on the ground plane (no
// track world), on part throttle either straight ahead (second argument 0) or each on its
// own circle (1; the steered wheels then take their Ackermann angles every sub-step). Each
// benchmark iteration is one physics world step; "items" are car steps, so items per second
// over 100 is how many cars one core runs in real time, and realtime_x is how many times
// faster than real time the whole fleet runs.
#include <benchmark/benchmark.h>

#include <memory>

#include "physics/car.h"
#include "physics/physworld.h"
#include "zyndata/democar.h"

namespace {

struct Fleet {
    PhysList list;
    std::unique_ptr<Car[]> cars;
    std::unique_ptr<DemoGearbox[]> boxes;
    int count;

    // Cars 60 m apart on a grid (their circles never meet), driven for 3 s to reach a steady
    // state before the timing starts.
    float steer;

    Fleet(int n, float steerInput) : cars(new Car[n]), boxes(new DemoGearbox[n]), count(n), steer(steerInput)
    {
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        for (int i = 0; i < count; ++i) {
            BuildDemoCar(cars[i], 60.0f * static_cast<float>(i % 8), 60.0f * static_cast<float>(i / 8), 0.0f);
            cars[i].AutoClutch = cars[i].ShiftCut = cars[i].ShiftBlip = 1;
            PhysListPush(list, &cars[i]);
        }
        for (int s = 0; s < 300; ++s) Step();
    }
    ~Fleet() { PhysListClearCurrent(); }

    void Step()
    {
        for (int i = 0; i < count; ++i) {
            DemoSetInputs(cars[i], 0.4f, 0.0f, steer);
            DemoGearboxStep(cars[i], boxes[i]);
        }
        PhysWorldStep(list, 1);
    }
};

void BM_CarSteps(benchmark::State& state)
{
    Fleet fleet(static_cast<int>(state.range(0)), state.range(1) ? 0.25f : 0.0f);
    for (auto _ : state) {
        fleet.Step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * fleet.count);
    // Real-time factor: simulated seconds per wall-clock second for the whole fleet.
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.01,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CarSteps)
    ->Args({1, 0})
    ->Args({32, 0})
    ->Args({1, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
