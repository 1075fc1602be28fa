// One demo car's physics world step on the banked ring test world against the same step on
// the ground plane with no world loaded. The car holds about 12 m/s on a 30 m circle round
// the origin in both cases (on the ring that is the road's centre line), so the difference is
// the cost of gathering the ring's bodies and probing them instead of the plane.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/detmath.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "physics/physworld.h"
#include "track/bodyworld.h"
#include "track/world.h"
#include "zyndata/democar.h"
#include "zyndata/world_file.h"

namespace {

constexpr float kRadius = 30.0f;

float CircleSteer(const Car& car)
{
    float x = static_cast<float>(car.Pos.x) / 65536.0f;
    float y = static_cast<float>(car.Pos.y) / 65536.0f;
    float r = std::sqrt(x * x + y * y);
    float heading = DetAtan2(-car.Orient.m[0][1], car.Orient.m[1][1]);
    float err = DetAtan2(y, x) + 0.1f * (r - kRadius) - heading;
    while (err > 3.14159265f)
        err -= 6.2831853f;
    while (err < -3.14159265f)
        err += 6.2831853f;
    float s = 2.0f * err;
    return s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
}

void BM_CarStepOnWorld(benchmark::State& state)
{
    bool ring = state.range(0) != 0;
    static TestWorld world;
    static World track;
    if (ring && world.Entities.empty() && !BuildTestWorld(world, TW_BANKED_RING)) {
        state.SkipWithError("could not build the ring");
        return;
    }
    if (ring)
        InstallBodyWorld(track, world.Entities.data(), static_cast<int>(world.Entities.size()));
    static Car car;
    BuildDemoCar(car, kRadius, 0.0f, 0.0f);
    if (ring)
        car.Pos.z += FxFromFloat(0.55f);
    ApplySetupAids(car, PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
    static PhysList list;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
    DemoGearbox box;
    auto step = [&] {
        DemoSetInputs(car, (12.0f - car.Speed) * 0.5f + 0.2f, 0.0f, CircleSteer(car));
        DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
    };
    for (int i = 0; i < 500; ++i)
        step();  // up to speed on the circle
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    PhysListClearCurrent();
    if (ring)
        RemoveBodyWorld(track);
}
BENCHMARK(BM_CarStepOnWorld)->Arg(0)->Arg(1)->ArgName("ring")->Unit(benchmark::kMicrosecond);

}  // namespace
