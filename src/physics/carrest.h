// A car at rest: the sum of its control words that tells a driver's touch from a passive car,
// the at-rest count that lets a car lying still skip its step, and the clearing of its motion
// when it does.
#pragma once

#include <cstdint>

struct Car;

// A change of the input sum by this much or more is the driver's activity (the car step's
// rest rule and the world step's parking rule).
inline constexpr int32_t CAR_INPUT_SUM_SLACK = 512;
// Steps at rest after which the car's motion is cleared and its step skipped.
inline constexpr int CAR_REST_STEPS = 100;

// The sum of the steer, throttle, brake, clutch and handbrake words, plus 1024 while a
// shift, horn or flash button is pressed; compared between steps to find passive cars.
int32_t CarInputSum(const Car* car);
// Counts the consecutive steps at rest in RestCount: engine off, slower than 0.05 m/s, engine
// slower than 1 rad/s, every body-axis acceleration below 0.2 g, not held in its pit box
// unless the work is done, and overlapping no awake object of the current physics list
// (without a list the car never counts as at rest). 1 on the 100th such step, and the count
// starts again; any other step clears it and answers 0.
int CarStoppedTimer(Car* car);
// Zeroes velocity, angular momentum, angular velocity, speed and the accumulated force and
// torque.
void ClearCarMotion(Car* car);
