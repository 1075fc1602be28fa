// What the car's dashboard and lights count as it drives: the indicator and pit-limiter
// blink counter, the speedometer, the odometer and the rev counter.
#pragma once

struct Car;

// Advances the blink counter by one step: 10 per step while the indicators are on (990 wraps
// to 0, a 1 s cycle), and another 10 for a class 10 car with its pit limiter on (290 wraps
// to 0).
void StepFlashTimer(Car* car);
// Speedometer, odometer and rev counter after a sub-stepped step of dt seconds: the wheel
// speed is the last front wheel's surface speed for cars with car flag 0x4000 (0 when it
// rolls backwards), else the absolute mean surface speed of the driven wheels.
void AccumulateWheelWork(Car* car, float dt);
// The rev counter's value at an engine speed (rad/s): 0..2 up to idle, then 2 + 5 per
// maximum-power speed above it.
float RevCounterValue(float engineSpeed, float idleSpeed, float maxPowerSpeed);
