// Pit work: what a pit stop does to a car.
//
// The car's own machine plans the stop when the car halts in its box: wheel repairs, tyre
// changes and body repairs become work bits whose stages hold the car (race/pitlane), and
// a setup the driver asked for travels as the setup packet (67). The car itself changes on
// every machine when the pit-stop packet (60) or the setup packet arrives, so damage, tyres
// and setup agree everywhere from the same step on.
#pragma once

#include <cstdint>

#include "physics/setup.h"

struct Car;
struct PlayerSlot;

inline constexpr uint32_t PIT_WORK_MINOR_BODY = 0x4000;  // stage 14, more than 2 impacts
inline constexpr uint32_t PIT_WORK_MAJOR_BODY = 0x8000;  // stage 15, more than 8 impacts
inline constexpr int PIT_SETUP_PACKET_BYTES = 4 + SETUP_BYTES;
inline constexpr uint8_t PIT_TYRE_KEEP = 255;

// The stop's work as its machine lists it.
struct PitStopPlan {
    uint32_t WorkFlags = 0;  // wheel and body bits (stage 1 and refuelling are added by the lane)
    uint8_t Tyres[4] = {PIT_TYRE_KEEP, PIT_TYRE_KEEP, PIT_TYRE_KEEP, PIT_TYRE_KEEP};
    bool SetupChanged = false;
    CarSetup Setup = {};  // the setup to fit when SetupChanged
};

// The wheel code h of wheel i (its repair is work bit h, its new tyre bit h + 1): front left
// 4, front right 6, rear left 10, rear right 12; two-wheeled classes (4 and 10) front 2 and
// rear 8. -1 for a wheel beyond the fourth.
int PitWheelCode(const Car& car, int wheel);
// The wheel's suspension arms or steering are bent beyond what the crew leaves alone
// (bends scaled by the wheel radius; toe against the setup's toe).
bool PitWheelNeedsRepair(const Car& car, int wheel);
// For each wheel whose axle gets a different tyre type in the pending setup, the new type
// (else PIT_TYRE_KEEP); true when the rest of the two setups is equal.
bool PitTyreChangeList(const Car& car, const CarSetup& pending, const CarSetup& current,
                       uint8_t tyres[4]);

// The setup the driver wants fitted at the next stop; ForgetPitState drops it with the rest.
void PitRequestSetup(const Car* car, const CarSetup& setup);
// The setup waiting for the next stop (the car's own when none was asked for).
const CarSetup& PitPendingSetup(const Car& car);

// Lists the work of a stop: a changed setup brings its tyres and all due repairs; else
// repairs only when the player's strategy byte asks for them (bit 0). Worn tyres (against
// the player's wear limit) are changed either way.
PitStopPlan PlanPitWork(const Car& car, const PlayerSlot& player);

// What packet 60 does to the car on every machine: with setupUnchanged (its byte 2) the car
// is repaired when the player's strategy byte asks for it, else its worn tyres are changed;
// a changed setup does both through packet 67 instead.
void ApplyPitStop(Car& car, const PlayerSlot& player, bool setupUnchanged);
// Fits the 120-byte setup of packet 67: axles with a new tyre type get new tyres, damage is
// repaired, the setup and the player's aids are applied.
void ApplyPitSetup(Car& car, const PlayerSlot& player, const uint8_t setup[SETUP_BYTES]);
