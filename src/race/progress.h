// Path progress, split and lap detection, wrong way.
//
// Declared so far: the car methods that the physics world step and the car step call.
#pragma once

#include <cstdint>

struct Car;

// Advances the car's indicator blink counters by one step.
void StepFlashTimer(Car* car);
// The sum of the steer, throttle, brake, clutch and handbrake words, plus 1024 while a
// shift, horn or flash button is pressed; compared between steps to find passive cars.
int32_t CarInputSum(const Car* car);

// 1 on the 100th consecutive step at rest with the engine off (then counting again).
int CarStoppedTimer(Car* car);
// Zeroes velocity, angular momentum, angular velocity, speed and the accumulated forces.
void ClearCarMotion(Car* car);
// Performs or sends a pending reset request of a local car.
void SendPendingCarState(Car* car);
// Advances the car's path follower; smooth is 1 in the car step.
void FollowPath(Car* car, float dt, int smooth);
// Fewer than 3 wheels are on surface kinds 3 or 4.
int CarMostlyOnRoad(const Car* car);
// Speedometer, odometer and rev counter.
void AccumulateWheelWork(Car* car, float dt);
