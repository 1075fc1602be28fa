// A scripted drive of the demo car round the banked ring world gives the same bits at every
// optimisation level and on every run: built into the optimised physics test program and,
// with the physics, the track geometry and the deterministic maths, into the -O0 program
// (cmake/tests_physics.cmake). The frozen hash changes only on purpose, with the reason in
// the commit message.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "car_helper.h"
#include "core/checksum.h"
#include "trace_helper.h"
#include "trackworld_helper.h"

namespace {

constexpr int kSteps = 1000;
constexpr uint32_t kRingHash = 0x37589ebb;

// Settle on the road, follow the ring at a rising speed, then brake hard in the banking;
// every 10 steps the trace takes the body's pose and motion and each wheel's spin,
// suspension, surface kind and bump state, little-endian.
uint32_t RunRingDrive()
{
    InstalledWorld w(TW_BANKED_RING);
    if (!w.ok)
        return 0;
    CarRun run(RING_RADIUS, 0.0f, 0.0f, RingRoadHeight(RING_RADIUS) + 0.05f);
    run.UseAutoGears();
    Car& car = run.car;
    std::vector<uint8_t> trace;
    for (int step = 0; step < kSteps; ++step) {
        float steer = RingSteer(car, RING_RADIUS);
        if (step < 100) {
            run.Run(1, 0.0f, 0.0f, 0.0f);
        } else if (step < 800) {
            float target = 8.0f + static_cast<float>(step - 100) * 0.01f;
            run.Run(1, (target - car.Speed) * 0.5f + 0.2f, 0.0f, steer);
        } else {
            run.Run(1, 0.0f, 1.0f, steer);
        }
        if (step % 10 != 9)
            continue;
        PutU32(trace, static_cast<uint32_t>(car.Pos.x));
        PutU32(trace, static_cast<uint32_t>(car.Pos.y));
        PutU32(trace, static_cast<uint32_t>(car.Pos.z));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                PutFloat(trace, car.Orient.m[r][c]);
        PutVec(trace, car.Vel);
        PutVec(trace, car.AngMom);
        PutFloat(trace, car.Engine.EngineSpeed);
        PutU32(trace, car.Gear);
        for (int i = 0; i < car.WheelCount; ++i) {
            const WheelState& wh = car.Wheels[i];
            PutFloat(trace, wh.AngVel);
            PutFloat(trace, wh.Compression);
            PutU32(trace, static_cast<uint32_t>(wh.SurfaceKind));
            for (uint32_t b : wh.BumpState)
                PutU32(trace, b);
        }
    }
    return CrcBytes(0, trace.data(), static_cast<int>(trace.size()));
}

TEST(TrackDeterminism, RingDriveGivesTheFrozenHashOnEveryRun)
{
    uint32_t first = RunRingDrive();
    uint32_t second = RunRingDrive();
    EXPECT_EQ(first, second) << "two runs in one process differ";
    EXPECT_EQ(first, kRingHash) << std::hex << "got 0x" << first << ", frozen 0x" << kRingHash;
}

}  // namespace
