// The car step's controls pipeline: pedal rates, the pit limiter, holds and latches, driving
// aids, aerodynamic elements, fuel and the remote-car timeout.
#include <gtest/gtest.h>

#include <cmath>

#include "car_helper.h"
#include "physics/carsetup.h"
#include "physics/carstate.h"
#include "physics/carstep.h"

namespace {

// The brake word jumps at once, but the pedal value moves by 0.2 a call, so a full press takes
// five calls and a full release another five.
TEST(CarStep, PedalsFollowAStepOfTheirWordInFiveCalls)
{
    CarRun run;
    Car& car = run.car;
    const float expected[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        run.Run(1, 0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(car.Brake, expected[i], 1e-6f) << "call " << i + 1;
    }
    for (int i = 0; i < 5; ++i)
        run.Run(1, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(car.Brake, 0.0f, 1e-6f);
}

// 80 km/h: full throttle up to 7/8 of the limit (19.44 m/s), none at the limit (22.22 m/s),
// in between falling linearly.
TEST(CarStep, PitLimiterCutsTheThrottleInTheLastEighthBelowTheLimit)
{
    // The limit is 80 / 3.6 = 22.22 m/s and the cut begins at 19.44. The speed 20.8333 lies
    // halfway through that 2.78 m/s band, hence throttle 0.5.
    const struct {
        float speed;
        float throttle;
    } cases[] = {{15.0f, 1.0f}, {19.4f, 1.0f}, {20.8333f, 0.5f}, {22.2222f, 0.0f}, {25.0f, 0.0f}};
    for (const auto& c : cases) {
        CarRun run;
        Car& car = run.car;
        car.PitLimiterKmh = 80;
        car.Gear = 5;
        // The throttle gets several calls to settle. Velocity and speed are put back before each
        // one, because the step itself can change them and the limiter has to see the speed of the
        // case.
        for (int i = 0; i < 8; ++i) {
            car.Vel = {0.0f, c.speed, 0.0f};
            car.Speed = c.speed;
            run.Run(1, 1.0f, 0.0f, 0.0f);
        }
        EXPECT_NEAR(car.Engine.Throttle, c.throttle, 0.01f) << c.speed << " m/s";
    }
}

TEST(CarStep, AStoppedCarWithTheClutchDownKeepsItsHandbrakeOn)
{
    CarRun run;
    Car& car = run.car;
    car.Stopped = 1;
    car.Handbrake = 0.5f;
    car.Gear = 2;
    // The clutch is already nearly down and its input is held at the full 65535, while the
    // handbrake input is 0. A handbrake of 1 after the step can therefore come only from the
    // latch, not from the driver.
    car.Engine.ClutchPedal = 0.95f;
    car.CarInputs[CAR_INPUT_CLUTCH] = 65535;
    car.CarInputs[CAR_INPUT_HANDBRAKE] = 0;
    car.PhysObjStep(0.01f, -9.81f);
    EXPECT_EQ(car.Handbrake, 1.0f) << "latched";
    // The inputs stay as they were and only the stopped flag is cleared, so the release is due to
    // that flag.
    car.Stopped = 0;
    car.PhysObjStep(0.01f, -9.81f);
    EXPECT_EQ(car.Handbrake, 0.0f) << "released once it moves";
}

TEST(CarStep, RunningOutOfFuelStopsTheEngine)
{
    CarRun run;
    Car& car = run.car;
    // Without this check a car that starts with its ignition off would pass the test without
    // running dry.
    ASSERT_TRUE(car.Engine.Ignition);
    car.Fuel = 0.0f;
    run.Run(1, 0.5f, 0.0f, 0.0f);
    EXPECT_FALSE(car.Engine.Ignition);
}

// A wing meeting the air at its own angle lifts and drags with the 0.1 of its coefficients.
TEST(CarStep, AWingAtTheFlowAngleGivesATenthOfItsFactors)
{
    CarRun run;
    Car& car = run.car;
    AeroElement& wing = car.Aero[0];
    wing.Flags = AERO_PRESENT;
    wing.WingAngle = 0.0f;
    wing.LiftFactor = -2.0f;
    wing.DragFactor = 1.0f;
    // The base drag is set to a value other than zero on purpose. It must not show up in the
    // wing's own force, where it would add 0.5 * 400 = 200.
    wing.BaseDrag = 0.5f;
    car.Vel = {0.0f, 20.0f, 0.0f};
    car.PhysObjStep(0.01f, -9.81f);
    // This is the speed squared, 20 * 20, with no half and no air density. It gives -80 for the
    // lift and -40 for the drag, which points against the motion along y.
    float q = 400.0f;
    EXPECT_NEAR(wing.Force.z, 0.1f * -2.0f * q, 1e-2f);
    EXPECT_NEAR(wing.Force.y, -0.1f * 1.0f * q, 1e-2f);
    EXPECT_NEAR(wing.Force.x, 0.0f, 1e-3f);
}

TEST(CarStep, ARemoteCarWithoutRecordsFor151StepsStopsDeadReckoning)
{
    CarRun run;
    Car& car = run.car;
    car.IsRemote = 1;
    car.RemoteTimeout = 0;
    car.Vel = {3.0f, 0.0f, 0.0f};
    // 161 - 10 leaves 151 steps without a record, and at 0.01 s a step that is the age of 1.51 s
    // expected below.
    car.LastStateStep = 10;
    car.StepCount = 161;
    FxVector before = car.Pos;
    car.PhysObjStep(0.01f, -9.81f);
    EXPECT_EQ(car.RemoteTimeout, 1);
    EXPECT_FALSE(car.Active);
    EXPECT_NEAR(car.RemoteAge, 1.51f, 1e-5f);
    EXPECT_EQ(car.Pos.x, before.x) << "it keeps its last position";

    // The timeout is cleared by hand and the last record moved to the present step, so the same
    // car moves again. The first step left the position alone, so the earlier copy is still the
    // right start: 3 m/s for 0.01 s is 1966.08 units of 1/65536 m, rounded to 1966.
    car.RemoteTimeout = 0;
    car.LastStateStep = car.StepCount;
    car.PhysObjStep(0.01f, -9.81f);
    EXPECT_EQ(car.Pos.x, FxWrapAdd(before.x, RoundToInt(3.0f * 0.01f * 65536.0f)))
        << "dead reckoning";
}

TEST(SteerAngleFromInput, FullLeftGivesThePositiveLock)
{
    CarRun run;
    float lock = static_cast<float>(run.car.Setup.steerLock) * 3.14159265f / 180.0f;
    EXPECT_NEAR(SteerAngleFromInput(run.car, 0), lock, 1e-6f);
    EXPECT_EQ(SteerAngleFromInput(run.car, 32768), 0.0f);
    // The centre is 32768, so the right end is only 32767 steps away and falls short of the full
    // lock by one part in 32768. The tolerance allows for that step.
    EXPECT_NEAR(SteerAngleFromInput(run.car, 65535), -lock, lock / 32768.0f + 1e-6f);
}

// The aid words by gearbox kind with and without the automatic gearbox.
TEST(ApplySetupAids, AidsFollowTheGearboxKind)
{
    // The last two columns are the values stored in the car's words, 8 and 64, not plain truth
    // values. The return value only tells whether the automatic gearbox word is set.
    const struct {
        int kind;
        uint32_t flags;
        uint32_t cut, blip, autoClutch, autoGears, brakeHelp;
    } cases[] = {
        {1, PLAYER_AUTO_GEARS, 1, 1, 1, 8, 0},
        {1, 0, 0, 0, 0, 0, 0},
        {1, PLAYER_AUTO_CLUTCH | PLAYER_BRAKE_HELP, 0, 0, 1, 0, 64},
        {2, PLAYER_AUTO_GEARS, 1, 0, 1, 8, 0},
        {3, PLAYER_AUTO_GEARS, 1, 0, 1, 8, 0},
        {4, PLAYER_AUTO_GEARS, 0, 0, 1, 8, 0},
        {4, 0, 0, 0, 0, 0, 0},
        {5, 0, 1, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        CarRun run;
        Car& car = run.car;
        car.GearboxKind = c.kind;
        bool autoGears = ApplySetupAids(car, c.flags);
        EXPECT_EQ(autoGears, c.autoGears != 0) << "kind " << c.kind << " flags " << c.flags;
        EXPECT_EQ(car.ShiftCut, c.cut) << "kind " << c.kind << " flags " << c.flags;
        EXPECT_EQ(car.ShiftBlip, c.blip) << "kind " << c.kind << " flags " << c.flags;
        EXPECT_EQ(car.AutoClutch, c.autoClutch) << "kind " << c.kind << " flags " << c.flags;
        EXPECT_EQ(car.AutoGears, c.autoGears) << "kind " << c.kind << " flags " << c.flags;
        EXPECT_EQ(car.BrakeHelp, c.brakeHelp) << "kind " << c.kind << " flags " << c.flags;
    }
}

TEST(SetShiftTimes, TimesByGearboxKind)
{
    // Indexed by gearbox kind. The -1 at both ends is the value written before the call, so kinds
    // 0 and 6 must leave the time untouched.
    const float expected[7] = {-1.0f, 0.2f, 0.1f, 0.1f, 0.1f, 0.05f, -1.0f};
    for (int kind = 0; kind <= 6; ++kind) {
        CarRun run;
        Car& car = run.car;
        car.ClutchHoldTime = car.UpShiftTime = car.BlipTime = -1.0f;
        car.GearboxKind = kind;
        SetShiftTimes(car);
        EXPECT_EQ(car.UpShiftTime, expected[kind]) << "kind " << kind;
        // This also holds for the untouched kinds, where both fields still have their -1.
        EXPECT_EQ(car.ClutchHoldTime, car.BlipTime);
    }
}

// The automatic clutch lets a car in gear start from rest without stalling.
TEST(CarStep, AutomaticClutchStartsFromRestWithoutStalling)
{
    CarRun run;
    Car& car = run.car;
    car.AutoClutch = 1;
    car.Gear = 2;
    run.Run(300, 0.6f, 0.0f, 0.0f);
    EXPECT_TRUE(car.Engine.Ignition);
    // The ignition flag alone would not show an engine that is close to stalling, so its speed
    // must also stay above three quarters of idle.
    EXPECT_GT(car.Engine.EngineSpeed, car.Engine.IdleSpeed * 0.75f);
    EXPECT_GT(car.Speed, 3.0f);
}

TEST(CarWheelLockLevels, ALockedWheelIsReleasedAndTheLevelsDecay)
{
    CarRun run;
    Car& car = run.car;
    car.Brake = 1.0f;
    for (int i = 0; i < 4; ++i)
        car.Wheels[i].AngVel = 60.0f;  // about 19 m/s
    // One wheel turns at a sixth of the speed of the others, which counts as locked while the
    // brake is pressed.
    car.Wheels[2].AngVel = 10.0f;
    CarWheelLockLevels(car, 0.01f);
    EXPECT_EQ(car.AbsLevel[2], 100);
    EXPECT_EQ(car.AbsLevel[0], 0);
    car.Wheels[2].AngVel = 60.0f;
    CarWheelLockLevels(car, 0.01f);
    // Once the wheel turns with the others again the level fades instead of dropping: a call of
    // 0.01 s takes it from 100 to 80.
    EXPECT_EQ(car.AbsLevel[2], 80);
    // Releasing the brake clears the level at once, where fading would have left 60, and resets
    // the reference speed too.
    car.Brake = 0.0f;
    CarWheelLockLevels(car, 0.01f);
    EXPECT_EQ(car.AbsLevel[2], 0);
    EXPECT_EQ(car.AbsRefSpeed, 0.0f);
}

// A gear number beyond the gearbox (as a damaged state record could carry) drives nothing
// and reads nothing past the ratio table.
TEST(CarStep, AGearBeyondTheGearboxDrivesNothing)
{
    CarRun run;
    Car& car = run.car;
    car.Gear = 15;
    run.Run(50, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(car.Engine.TotalRatio, 0.0f);
    EXPECT_LT(car.Speed, 0.1f);
}

}  // namespace
