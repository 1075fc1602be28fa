// Physics world steps per second for 1, 20 and 80 boxes on the ground plane, resting and
// tumbling (no track world: every body meets the ground plane z = 0).
#include <benchmark/benchmark.h>

#include <memory>

#include "physics/physobj.h"
#include "physics/physworld.h"

namespace {

// A 12-triangle box of half extents (hx, hy, hz) m, shell density 20 kg/m^2, at pos with
// the given turn and spin, reset and ready to list.
void MakeBox(PhysObj& obj, float h, Vec3 pos, float turn, Vec3 spin)
{
    PhysObjInitCommon(obj, 1, 1, nullptr);
    PhysObjAllocPoints(obj, 8, 12);
    for (int i = 0; i < 8; ++i) {
        obj.Points[i].BodyPos = {(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h};
    }
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < 3; ++k) {
                obj.Triangles[2 * f + t].Corners[k] = &obj.Points[faces[f][order[t][k]]];
            }
        }
    }
    PhysObjHullNormals(obj);
    obj.Stiffness = 18000.0f;
    obj.FrictionScale = 0.5f;
    obj.Damping = 250.0f;
    PhysObjBounds(obj);
    PhysObjFromShape(obj, 20.0f);
    MatrixAxisAngle(obj.Orient, Vec3{0.6f, 0.0f, 0.8f}, turn);
    obj.PredOrient = obj.Orient;
    obj.Pos = obj.PredPos = FxFromVec3(pos);
    PhysObjReset(obj);
    obj.AngMom = Vec3Scale(spin, obj.Mass);
}

struct Scene {
    PhysList list;
    std::unique_ptr<PhysObj[]> boxes;
    int count;

    explicit Scene(int n) : boxes(new PhysObj[n]), count(n) { Build(); }

    // Boxes on a 2 m grid, dropped turned and spinning from 1 to 5 m.
    void Build()
    {
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        for (int i = 0; i < count; ++i) {
            MakeBox(boxes[i], 0.4f, {2.0f * (i % 10), 2.0f * (i / 10), 1.0f + 0.05f * i}, 0.3f * i,
                    {1.5f, -0.7f, 0.9f});
            PhysListAdd(list, &boxes[i]);
        }
    }
};

void BM_WorldStepResting(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    for (int i = 0; i < 600; ++i)
        PhysWorldStep(scene.list, 1);  // let them settle
    for (auto _ : state)
        PhysWorldStep(scene.list, 1);
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    PhysListClearCurrent();
}
BENCHMARK(BM_WorldStepResting)->Arg(1)->Arg(20)->Arg(80);

void BM_WorldStepTumbling(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    int steps = 0;
    for (auto _ : state) {
        // 1.2 s of falling, landing and tumbling, then the drop again.
        if (++steps == 120) {
            state.PauseTiming();
            scene.Build();
            steps = 0;
            state.ResumeTiming();
        }
        PhysWorldStep(scene.list, 1);
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    PhysListClearCurrent();
}
BENCHMARK(BM_WorldStepTumbling)->Arg(1)->Arg(20)->Arg(80);

}  // namespace
