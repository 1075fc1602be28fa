// ProbeSurface throughput on the banked test ring: probes per second for probes that hit the
// road and for probes that miss it (beside the road, still within the surfaces' end lines).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/fixed.h"
#include "track/entity.h"
#include "track/surface.h"
#include "zyndata/world_file.h"

namespace {

void ProbeRing(benchmark::State& state, float radius)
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
        points.push_back({FxFromFloat(radius * std::cos(a)), FxFromFloat(radius * std::sin(a)),
                          FxFromFloat(-0.5f)});
    }
    const FxVector down = {0, 0, FxFromFloat(-2.0f)};
    int64_t probes = 0, hits = 0;
    for (auto _ : state) {
        for (const FxVector& p : points)
            for (CurveSurface* s : surfaces) {
                if (!s->SurfaceInReach(p.x, p.y, 0))
                    continue;
                ContactProbe r{};
                hits += s->ProbeSurface(p, down, r, nullptr, nullptr, nullptr);
                ++probes;
            }
    }
    state.counters["probes/s"] =
        benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kIsRate);
    state.counters["hit share"] = probes ? static_cast<double>(hits) / probes : 0.0;
}

void BM_ProbeSurfaceHit(benchmark::State& state)
{
    ProbeRing(state, 30.0f);
}

void BM_ProbeSurfaceMiss(benchmark::State& state)
{
    ProbeRing(state, 38.0f);
}

BENCHMARK(BM_ProbeSurfaceHit);
BENCHMARK(BM_ProbeSurfaceMiss);

}  // namespace
