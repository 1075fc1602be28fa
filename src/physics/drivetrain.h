// Drivetrain, steering and brakes: the clutch torque through the gearbox and differentials to
// the wheels, each wheel's steer angle and brake torque, one tyre pass per wheel, the
// driveline's return to the clutch; the steering system; and the engine-speed, shift and
// brake-lock questions of the car step and the automatic gearbox.
//
// Sign conventions: positive wheel spin rolls the car forward; positive steer angles turn
// left; torques in N m, speeds in rad/s.
#pragma once

#include "core/matrix3.h"

struct Car;
struct Tyre4Frame;

// The first four wheels' brake torques (N m) and wing forces (N, world) of one car step: the
// pedals, the traction-control and ABS levels and the aerodynamics they come from change
// between steps only, not between the sub-steps.
struct WheelStepInputs {
    float brake[4];
    Vec3 force[4];
};
void WheelStepInputsOf(const Car& car, WheelStepInputs& out);

// One drivetrain, wheel and tyre pass of h seconds: simple is true in the car's single
// simple step (simplified tyres, the engine held to the driveline) and false in the sub-steps.
// frame, when given, keeps the four-wheel tyre path's per-step values between the sub-steps
// of one car step (zeroed before the first).
// inputs, when given, holds the first four wheels' brake torques and wing forces of the step
// (worked out here when not).
void CarDrivetrainStep(Car& car, float h, bool simple, float gravity, Tyre4Frame* frame = nullptr,
                       const WheelStepInputs* inputs = nullptr);
// The steering system over h seconds: a spring-damper towards the driver's angle (a balance
// model for two-wheelers above 2 m/s), then the turning radius.
void SteerStep(Car& car, float h);
// The simple step's steering: the driver's angle at once.
void SteerSet(Car& car);
// The engine speed the road speed implies in the current gear, rad/s.
float CarWheelEngineSpeed(const Car& car);
enum ShiftAnswer { SHIFT_KEEP = 0, SHIFT_DOWN = 1, SHIFT_UP = 2 };
// Whether the automatic gearbox should change gear at engine speed w (rad/s).
int CarShiftDecision(const Car& car, float w);
// Brake help: starts BrakeEaseTimer (0.2 s) when an axle stops rolling under braking.
void BrakeLockCheck(Car& car);
