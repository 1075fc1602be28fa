// The car step: once per 0.01 s step the car turns its control words into pedal, clutch and
// steering positions, applies the driving aids, computes the aerodynamic forces, advances
// engine, clutch, drivetrain, wheels, tyres and body in 20 sub-steps of 0.0005 s (or one
// simple step for a remote car far from every local car), and finishes with fuel, wheel
// heat, skid marks, tyre smoke, smoothed accelerations and the race bookkeeping. It is the
// car's PhysObjStep (Car::PhysObjStep).
#pragma once

#include <cstdint>

struct Car;

// Each control word step moves a pedal or the clutch by at most this much (20 full travels
// per second).
inline constexpr float CAR_PEDAL_RATE = 0.2f;
// A pedal word w stands for w / 65535.
inline constexpr float CAR_WORD_SCALE = 1.5259022e-05f;

// Steer angle (rad) of a steer word: full left (0) gives +lock, full right -lock.
float SteerAngleFromInput(const Car& car, uint16_t word);
// Called on every light change (0 brake light, 1 headlight flash, 7 reverse light).
void CarLightChanged(Car& car, int light, int on);
// Anti-lock: the per-wheel brake release levels from the wheels' surface speeds.
void CarWheelLockLevels(Car& car, float dt);
// The angular velocity about the car's up axis, rad/s.
float CarYawRate(const Car& car);
// The cheap step of a parked car (taken out of the physics list): clutch cooling and wheel
// heat over 0.01 s.
void CarParkedStep(Car* car);

// Stopped/moving hysteresis (1.0 m/s to move off, 0.6 m/s to come to rest) after the first
// 100 calls of a placed car; 1 when the state changed this call. Moving off is reported to
// the race (its start checks).
int CarStopCheck(Car* car);
