// The race's moments inside the car step and the world step. Physics owns the car and its
// mechanics; the race logic above it (the player slots, lap timing, the pit lane and its
// penalties, path progress, hot-lap validity, lessons) is reached only through this table,
// which the race fills at start-up (RaceInstallCarHooks in race/carhooks.h). Every entry is
// called at one fixed place of the step, so a race steps the same bits as when the step
// called the race directly. An empty entry does nothing and finds no player or car: a program
// of physics alone steps cars without a race.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Car;
struct PhysObj;
// The race's player slot: physics only hands it back to the race's entries.
struct PlayerSlot;

// The cars of the race in slot order, as the world step sees them: a slot without a car
// holds null; entries past Count are not set (the world step fills the record every step and
// reads only Count entries).
inline constexpr int PHYS_MAX_CARS = 32;
struct PhysRaceCars {
    int32_t Count = 0;
    Car* Cars[PHYS_MAX_CARS];
    int32_t RaceStep = -1;  // the race's own step count; -1 without a race
};

struct CarRaceHookTable {
    // A car was made, and is being freed: the race makes and frees its record of the car.
    void (*carMade)(Car* car) = nullptr;
    void (*carGone)(Car* car) = nullptr;
    // A car was placed on the ground afresh (the wrong-way count starts again).
    void (*placed)(Car* car) = nullptr;
    // The first slot whose car this is; null without a race or a slot.
    PlayerSlot* (*findPlayer)(const Car* car) = nullptr;
    // The slot's player id, and whether a person at this machine drives it.
    uint8_t (*playerId)(const PlayerSlot* player) = nullptr;
    int (*localHuman)(const PlayerSlot* player) = nullptr;
    // A car at rest moved off (the start checks: false starts and their penalties).
    void (*movedOff)(Car* car) = nullptr;
    // Once a step for a local car with a player, right after the rest check: pit lane,
    // speed limit, pit work and release. stopChanged: the rest state changed this step.
    void (*pitLane)(Car* car, PlayerSlot* player, float dt, int stopChanged) = nullptr;
    // The car's pending button requests (ignition, limiter, traction control, lights).
    void (*toggleRequests)(Car* car) = nullptr;
    // Control activity since the last position record sent (multiplayer).
    void (*changeScore)(Car* car) = nullptr;
    // A reset request of a local car waiting to be made or sent.
    void (*sendPendingState)(Car* car) = nullptr;
    // After the step of a local car with a player: cars that left the world, race flags,
    // condition reports.
    void (*periodicChecks)(Car* car, PlayerSlot* player) = nullptr;
    // Path progress of a car that is only dead-reckoned; smooth (1 after a full step) changes
    // nothing of the timing rules.
    void (*followPath)(Car* car, float dt, int smooth) = nullptr;
    // At the end of a car's step: path progress, then the hot-lap rule for a car off the
    // road.
    void (*pathStep)(Car* car, float dt, int smooth) = nullptr;
    // In an autocross layout, after the world step advanced the car's StepCount (the start
    // of its timing).
    void (*autocrossStepped)(Car* car) = nullptr;
    // More than two of a body's contact points touched walls this step, and a placed object
    // was set moving (the hot-lap rules).
    void (*wallContact)() = nullptr;
    void (*objectMoved)() = nullptr;
    // In an autocross layout, the placed object at the 16.16 point, radius metres, was set
    // moving: the race screen finds the car that hit it (filled by the race screen).
    void (*objectHit)(const FxVector& point, float radius) = nullptr;
    // The car being stepped touched another car (the lesson's collision rule).
    void (*carsTouched)(PhysObj* hit, Car* colliding) = nullptr;
    // Fills the race's cars; the world step asks once per step.
    void (*raceCars)(PhysRaceCars& out) = nullptr;
};

extern CarRaceHookTable CarRaceHooks;

// Callers' forms of the entries that answer: with an empty entry no player, id 0, not a
// local human, no race cars.
PlayerSlot* PhysFindPlayer(const Car* car);
uint8_t PhysPlayerId(const PlayerSlot* player);
int PhysPlayerLocalHuman(const PlayerSlot* player);
// Inline: the world step asks once per step, and a lone car should not pay for the call.
inline void PhysRaceCarsFill(PhysRaceCars& out)
{
    out.Count = 0;
    out.RaceStep = -1;
    if (CarRaceHooks.raceCars)
        CarRaceHooks.raceCars(out);
}
