// The drivetrain's torque split, steering and gearbox decisions, on the demo car held in the
// air so that only the drive turns the wheels.
#include <gtest/gtest.h>

#include <cstring>

#include "car_helper.h"
#include "physics/drivetrain.h"

namespace {

constexpr float kH = 0.0005f;

// The car off the ground, in first gear, with a fixed clutch torque through a total ratio.
void LiftAndDrive(Car& car, float clutchTorque, float totalRatio)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        car.Wheels[i].ProbeTouch = car.Wheels[i].SideTouch = 0;
        car.Wheels[i].AngVel = 0.0f;
    }
    car.Gear = 2;
    car.Engine.ClutchTorque = clutchTorque;
    car.Engine.TotalRatio = totalRatio;
}

// The torque a free wheel took in one pass, from its spin: the brake's 0.1 N m drag
// included.
float TorqueFromSpin(const WheelState& w)
{
    return w.AngVel * w.WheelInertia / kH + 0.1f;
}

TEST(CarDrivetrainStep, InNeutralNothingDrivesAndTheClutchFollowsTheEngine)
{
    CarRun run;
    Car& car = run.car;
    LiftAndDrive(car, 200.0f, 10.0f);
    car.Gear = GEAR_NEUTRAL;
    car.Engine.EngineAngle = 3.0f;
    car.Engine.ClutchAngle = 1.0f;
    CarDrivetrainStep(car, kH, false, -9.81f);
    for (int i = 0; i < car.WheelCount; ++i)
        EXPECT_EQ(car.Wheels[i].AngVel, 0.0f) << "wheel " << i;
    EXPECT_EQ(car.Engine.ClutchAngle, 3.0f);
}

TEST(CarDrivetrainStep, OpenDifferentialSplitsEvenlyAndTheClutchFollowsTheWheels)
{
    CarRun run;
    Car& car = run.car;
    LiftAndDrive(car, 100.0f, 10.0f);
    float angle = car.Engine.ClutchAngle;
    CarDrivetrainStep(car, kH, false, -9.81f);
    float half = car.DriveEfficiency * 100.0f * 10.0f * 0.5f;
    EXPECT_NEAR(TorqueFromSpin(car.Wheels[0]), half, half * 1e-4f);
    EXPECT_NEAR(TorqueFromSpin(car.Wheels[1]), half, half * 1e-4f);
    EXPECT_EQ(car.Wheels[2].AngVel, 0.0f) << "front wheels are not driven";
    float mean = (car.Wheels[0].SpinStep + car.Wheels[1].SpinStep) * 0.5f;
    EXPECT_NEAR(car.Engine.ClutchAngle - angle, mean * 10.0f, 1e-6f);
}

// Clutch pack: the slower wheel (the left on equal speeds) takes half + lock; a preload can
// only bring the two wheels together in this step.
TEST(CarDrivetrainStep, ClutchPackLocksTowardsTheSlowerWheel)
{
    const struct {
        uint8_t preload;
        float leftSpeed, rightSpeed;
        bool limited;
    } cases[] = {{0, 0.0f, 0.0f, false}, {10, 10.0f, 10.01f, true}};
    for (const auto& c : cases) {
        CarRun run;
        Car& car = run.car;
        LiftAndDrive(car, 100.0f, 10.0f);
        AxleSetup& rear = car.Setup.axles[0];
        rear.diffType = 3;
        rear.powerLock = 40;
        rear.diffPreload = c.preload;
        WheelState& L = car.Wheels[0];
        WheelState& R = car.Wheels[1];
        L.AngVel = c.leftSpeed;
        R.AngVel = c.rightSpeed;
        CarDrivetrainStep(car, kH, false, -9.81f);
        float half = car.DriveEfficiency * 1000.0f * 0.5f;
        float lock = c.limited ? 0.01f * R.WheelInertia * 0.5f / kH : 0.4f * half;
        float left = (L.AngVel - c.leftSpeed) * L.WheelInertia / kH + 0.1f;
        float right = (R.AngVel - c.rightSpeed) * R.WheelInertia / kH + 0.1f;
        EXPECT_NEAR(left, half + lock, 0.05f) << "preload " << int(c.preload);
        EXPECT_NEAR(right, half - lock, 0.05f) << "preload " << int(c.preload);
    }
}

TEST(SteerStep, ZeroLockKeepsTheWheelsStraight)
{
    CarRun run;
    Car& car = run.car;
    car.Setup.steerLock = 0;
    car.SteerSub = 0.3f;
    for (int i = 0; i < 40; ++i)
        SteerStep(car, kH);
    EXPECT_EQ(car.SteerAngle, 0.0f);
    EXPECT_EQ(car.TurnDir, 0);

    car.Setup.steerLock = 30;
    for (int i = 0; i < 400; ++i)
        SteerStep(car, kH);
    EXPECT_NEAR(car.SteerAngle, 0.3f, 0.01f);
    EXPECT_EQ(car.TurnDir, 1);
    EXPECT_NEAR(car.TurnRadius, car.Wheelbase / std::tan(car.SteerAngle), 1e-2f);
}

TEST(CarShiftDecision, NeverUpFromTheTopNorDownFromFirst)
{
    CarRun run;
    Car& car = run.car;
    const EngineRecord& e = car.Engine;
    for (int i = 0; i < car.WheelCount; ++i)
        car.Wheels[i].InContact = 1;
    car.Gear = static_cast<uint8_t>(car.GearCount - 1);
    EXPECT_EQ(CarShiftDecision(car, e.RevLimit), SHIFT_KEEP) << "top gear at the limiter";
    car.Gear = static_cast<uint8_t>(car.GearCount - 2);
    EXPECT_EQ(CarShiftDecision(car, e.RevLimit), SHIFT_UP);
    car.Gear = 2;
    car.Engine.Throttle = 1.0f;
    EXPECT_EQ(CarShiftDecision(car, e.IdleSpeed * 0.5f), SHIFT_KEEP) << "first gear, lugging";
    car.Gear = 4;
    EXPECT_EQ(CarShiftDecision(car, e.IdleSpeed * 0.5f), SHIFT_DOWN);
    car.Gear = GEAR_NEUTRAL;
    EXPECT_EQ(CarShiftDecision(car, e.RevLimit), SHIFT_KEEP);
}

TEST(BrakeLockCheck, EasesTheBrakeWhenAnAxleStopsRolling)
{
    CarRun run;
    Car& car = run.car;
    car.Speed = 20.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        car.Wheels[i].InContact = 1;
        car.Wheels[i].SlipThreshold = 0.1f;
        car.Wheels[i].CombinedSlip = 0.05f;
    }
    BrakeLockCheck(car);
    EXPECT_EQ(car.BrakeEaseTimer, 0.0f);
    car.Wheels[2].CombinedSlip = car.Wheels[3].CombinedSlip = 0.5f;  // the front axle locks
    BrakeLockCheck(car);
    EXPECT_EQ(car.BrakeEaseTimer, 0.2f);
}

}  // namespace

namespace {

// The brake and wing inputs taken once a step must give each pass the bits that working them
// out in the pass gives: pedal, traction-control extra, ABS level and handbrake per wheel, and
// wings acting at the wheels.
TEST(CarDrivetrainStep, StepInputsGiveTheBitsOfInputsWorkedOutEachPass)
{
    CarRun with, without;
    Car* cars[2] = {&with.car, &without.car};
    for (Car* car : cars) {
        LiftAndDrive(*car, 150.0f, 10.0f);
        for (int i = 0; i < car->WheelCount; ++i)
            car->Wheels[i].AngVel = 30.0f + 7.0f * static_cast<float>(i);
        car->Brake = 0.35f;
        car->Handbrake = 0.5f;
        car->WheelBrakeAdd[1] = 20;
        car->AbsLevel[2] = 60;
        car->CarFlags |= CARF_WING_AT_WHEELS;
        car->Aero[0].UpForce = {1.0f, -2.0f, -900.0f};
        car->Aero[1].UpForce = {0.5f, 3.0f, -600.0f};
    }
    ASSERT_EQ(with.car.WheelCount, 4);
    WheelStepInputs inputs;
    WheelStepInputsOf(with.car, inputs);
    for (int pass = 0; pass < 20; ++pass) {
        CarDrivetrainStep(with.car, kH, false, -9.81f, nullptr, &inputs);
        CarDrivetrainStep(without.car, kH, false, -9.81f);
    }
    for (int i = 0; i < 4; ++i) {
        const WheelState& a = with.car.Wheels[i];
        const WheelState& b = without.car.Wheels[i];
        EXPECT_EQ(std::memcmp(&a.AngVel, &b.AngVel, sizeof a.AngVel), 0)
            << "wheel " << i << ": " << a.AngVel << " against " << b.AngVel;
        EXPECT_EQ(std::memcmp(&a.WheelForce, &b.WheelForce, sizeof a.WheelForce), 0)
            << "wheel " << i;
    }
}

}  // namespace
