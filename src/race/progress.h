// Path progress, split and lap detection, wrong way.
//
// Declared so far: the car methods that the physics world step calls for parked cars.
#pragma once

#include <cstdint>

struct Car;

// Advances the car's indicator blink counters by one step.
void StepFlashTimer(Car* car);
// The sum of the steer, throttle, brake, clutch and handbrake words, plus 1024 while a
// shift, horn or flash button is pressed; compared between steps to find passive cars.
int32_t CarInputSum(const Car* car);
