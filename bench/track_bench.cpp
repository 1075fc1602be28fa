// ProbeSurface throughput on the banked test ring: probes per second for probes that hit the
// road, for probes that miss it (beside the road, still within the surfaces' end lines) and
// for probes over the road that stay clear of it, as a car's body points mostly do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/fixed.h"
#include "track/entity.h"
#include "track/surface.h"
#include "zyndata/world_file.h"

namespace {

void ProbeRing(benchmark::State& state, float radius, float z, const FxVector& probe)
{
    BuildTrigTables();
    ResetReferenceAxes();
    TestWorld w;
    BuildTestWorld(w, TW_BANKED_RING);
    std::vector<CurveSurface*> surfaces;
    for (WorldEntity* e : w.Entities)
        if (e->TypeId() == ENT_SURFACE)
            surfaces.push_back(static_cast<CurveSurface*>(e));
    std::vector<FxVector> points;
    for (int k = 0; k < 256; ++k) {
        float a = 6.2831853f * (static_cast<float>(k) + 0.5f) / 256.0f;
        points.push_back(
            {FxFromFloat(radius * std::cos(a)), FxFromFloat(radius * std::sin(a)), FxFromFloat(z)});
    }
    int64_t probes = 0, hits = 0;
    for (auto _ : state) {
        for (const FxVector& p : points)
            for (CurveSurface* s : surfaces) {
                if (!s->SurfaceInReach(p.x, p.y, 0))
                    continue;
                ContactProbe r{};
                hits += s->ProbeSurface(p, probe, r, nullptr, nullptr, nullptr);
                ++probes;
            }
    }
    state.counters["probes/s"] =
        benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kIsRate);
    state.counters["hit share"] = probes ? static_cast<double>(hits) / probes : 0.0;
}

const FxVector kDown = {0, 0, FxFromFloat(-2.0f)};

void BM_ProbeSurfaceHit(benchmark::State& state)
{
    ProbeRing(state, 30.0f, -0.5f, kDown);
}

void BM_ProbeSurfaceMiss(benchmark::State& state)
{
    ProbeRing(state, 38.0f, -0.5f, kDown);
}

// Segments 0.3 m long from 1.7 m down to 1.4 m, over a road banked up to 1 m on the outside.
void BM_ProbeSurfaceClear(benchmark::State& state)
{
    ProbeRing(state, 30.0f, 1.7f, {FxFromFloat(0.2f), FxFromFloat(0.1f), FxFromFloat(-0.3f)});
}

BENCHMARK(BM_ProbeSurfaceHit);
BENCHMARK(BM_ProbeSurfaceMiss);
BENCHMARK(BM_ProbeSurfaceClear);

}  // namespace
