// Pit lane, speed limit, penalties and race flags.
//
// Declared so far: the car methods that the physics world step and the car step call.
#pragma once

struct Car;
struct PlayerSlot;

// Handles the car's pending button requests (ignition, limiter, traction control, lights,
// indicators).
void CarToggleRequests(Car* car);

// Pit lane entry and exit, speed limit, pit work and the gear buttons of a local car.
void UpdatePitLane(Car* car, PlayerSlot* player, float dt, int stopChanged);
// Resets cars that left the world, race flags, condition reports.
void CarPeriodicRaceChecks(Car* car, PlayerSlot* player);
// Measures control activity for the idle check.
void CarChangeScore(Car* car);
