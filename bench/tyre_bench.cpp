// Tyre-force evaluations per second: one wheel rolling and driven on the ground plane, the
// full sub-step model (heating, wear, slip curves, spin) as the car step runs it twenty
// times per 0.01 s step for every wheel.
#include <benchmark/benchmark.h>

#include "physics/physobj.h"
#include "physics/tyre.h"
#include "physics/wheel.h"

namespace {

struct Bench {
    WheelDef def;
    WheelState wheel;
};

// The order matters: the sizes are filled in before BuildTyreGeometry uses them, and TyreRadius is
// read only after that call, for the centre offset and the spin.
void Setup(Bench& b)
{
    BuildResponseCurves();
    WheelDefConstruct(b.def);
    b.def.TyreWidth = 0.2f;
    b.def.AspectRatio = 0.5f;
    b.def.RimRadius = 0.2f;
    b.def.RimWidth = 0.18f;
    b.def.TyreType = 2;
    BuildTyreGeometry(b.def, 0.05f, nullptr, false, false);
    WheelDefHeatAreas(b.def, false);
    WheelStateInit(b.wheel);
    WheelState& w = b.wheel;
    w.SideProbeSide = 1.0f;
    w.UnsprungMass = 20.0f;
    w.WheelInertia = 1.2f;
    w.ColdPressure = 200000.0f;
    w.AirMass = WheelAirMass(b.def, w.ColdPressure);
    w.SteerAxis = {0, 0, 1};
    w.AxleDir = {1, 0, 0};
    w.CentreOffset = {0, 0, -b.def.TyreRadius};
    w.TravelAxis = {0, 0, 1};
    WheelStateSetup(w, b.def, false);
    w.ProbeTouch = 1;
    w.TyreSurface.Normal = {0, 0, 1};
    w.TyreSurface.Grip = SurfaceGrip(2, 0);
    // Spin is speed over radius, for the same 20 m/s at which BM_TyreForces moves the hub, so the
    // wheel starts out rolling with next to no slip.
    w.AngVel = 20.0f / b.def.TyreRadius;
}

void BM_TyreForces(benchmark::State& state)
{
    Bench b;
    Setup(b);
    WheelState& w = b.wheel;
    const Matrix3 orient = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    PhysObj body;
    body.Stiffness = 300000.0f;
    body.FrictionScale = 1.0f;
    body.Damping = 15000.0f;
    const float dt = 0.0005f;
    // The hub sits 14 mm lower than the tyre radius above the plane z = 0, which presses the tyre
    // into the ground.
    Vec3 hub = {0.0f, 0.0f, b.def.TyreRadius - 0.014f};
    float steer = 0.0f;
    // The step keeps pointers to orient, body and steer, so these have to outlive the loop.
    const TyreStep step = {TyreMode::Full, false, dt, 1.0f / dt, -9.81f, &orient, &body, &steer};
    for (auto _ : state) {
        hub.y += 20.0f * dt;
        // At 0.01 m a pass this happens about every 100000 passes. The stored positions move back
        // together with the hub; one left behind would look like a 1000 m jump.
        if (hub.y > 1000.0f) {  // keep the numbers in range over long runs
            hub.y -= 1000.0f;
            w.PrevCentre.y -= 1000.0f;
            w.DragAnchor.y -= 1000.0f;
            w.SideAnchor.y -= 1000.0f;
            w.PatchPos.y -= 1000.0f;
        }
        w.TyreSurface.SurfPos = {hub.x, hub.y, 0.0f};
        // Set again on each pass, so the drive torque is the same whatever the last call left
        // there.
        w.WheelTorque = 400.0f;
        Vec3 force = {0, 0, 0};
        TyreForces(w, b.def, step, hub, 0.0f, force);
        benchmark::DoNotOptimize(force);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TyreForces);

void BM_WheelHeatStep(benchmark::State& state)
{
    Bench b;
    Setup(b);
    // The wheel is not set up again between passes, so its heat state carries over from one step
    // to the next.
    for (auto _ : state) {
        WheelHeatStep(b.wheel, b.def, 0.01f, 2.0f, false);
        benchmark::DoNotOptimize(b.wheel.AirHeat);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WheelHeatStep);

}  // namespace
