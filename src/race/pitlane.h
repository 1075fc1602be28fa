// Pit lane, speed limit, penalties and race flags.
//
// Declared so far: the car method that the physics world step calls for parked cars.
#pragma once

struct Car;

// Handles the car's pending button requests (ignition, limiter, traction control, lights,
// indicators).
void CarToggleRequests(Car* car);
