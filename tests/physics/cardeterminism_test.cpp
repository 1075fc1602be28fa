// A scripted drive of the demo car gives the same bits at every optimisation level and on
// every run: this file is built twice, into the optimised physics test program and, with the
// physics, the deterministic maths and the demo car, into a second program at -O0
// (cmake/tests_physics.cmake). Both must reproduce the one frozen hash; it changes only on
// purpose, with the reason in the commit message.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "car_helper.h"
#include "core/checksum.h"
#include "trace_helper.h"

namespace {

constexpr int kSteps = 1000;
constexpr uint32_t kGoldenHash = 0xba95b68b;

// Settle, full throttle through the gears, a left turn on part throttle, braking into a
// right turn, then a gentle straight; every 10 steps the trace takes the body's pose and
// motion, the engine and each wheel's spin, suspension and tread heat, little-endian.
uint32_t RunScriptedDrive()
{
    CarRun run;
    run.UseAutoGears();
    Car& car = run.car;
    std::vector<uint8_t> trace;
    for (int step = 0; step < kSteps; ++step) {
        if (step < 100) {
            run.Run(1, 0.0f, 0.0f, 0.0f);
        } else if (step < 500) {
            run.Run(1, 1.0f, 0.0f, 0.0f);
        } else if (step < 700) {
            run.Run(1, 0.5f, 0.0f, 0.5f);
        } else if (step < 850) {
            run.Run(1, 0.0f, 1.0f, -0.3f);
        } else {
            run.Run(1, 0.3f, 0.0f, 0.0f);
        }
        if (step % 10 != 9)
            continue;
        PutU32(trace, static_cast<uint32_t>(car.Pos.x));
        PutU32(trace, static_cast<uint32_t>(car.Pos.y));
        PutU32(trace, static_cast<uint32_t>(car.Pos.z));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                PutFloat(trace, car.Orient.m[r][c]);
        }
        PutVec(trace, car.Vel);
        PutVec(trace, car.AngMom);
        PutFloat(trace, car.Engine.EngineSpeed);
        PutFloat(trace, car.Fuel);
        PutU32(trace, car.Gear);
        for (int i = 0; i < car.WheelCount; ++i) {
            const WheelState& w = car.Wheels[i];
            PutFloat(trace, w.AngVel);
            PutFloat(trace, w.Compression);
            PutFloat(trace, w.TreadSegments[0].BulkHeat[1]);
        }
    }
    return CrcBytes(0, trace.data(), static_cast<int>(trace.size()));
}

TEST(CarDeterminism, ScriptedDriveGivesTheGoldenHashOnEveryRun)
{
    uint32_t first = RunScriptedDrive();
    uint32_t second = RunScriptedDrive();
    EXPECT_EQ(first, second) << "two runs in one process differ";
    EXPECT_EQ(first, kGoldenHash) << std::hex << "got 0x" << first << ", frozen 0x" << kGoldenHash;
}

}  // namespace
