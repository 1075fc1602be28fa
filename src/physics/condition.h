// Car condition: body impacts and the dents they leave, and the 56-byte condition packet
// that carries a car's damage, wear and fuel to the other machines of a session, where it
// is applied to the remote copy of the car.
//
// Impacts are measured on the car's own machine after the contact forces of a step; every
// machine dents the undamaged shape with the whole impact list in order, so dents look the
// same everywhere.
#pragma once

#include <cstdint>

#include "core/matrix3.h"

struct Car;
struct PlayerSlot;

inline constexpr int CAR_CONDITION_BYTES = 56;
inline constexpr uint8_t PKT_CAR_CONDITION = 2;
inline constexpr uint8_t PKT_CAR_IMPACT = 57;

// Fills the 56 bytes (little-endian): type 2, player id, engine health, clutch wear, fuel
// share, then 12 bytes per wheel (up to four) of damage, temperature, wear and dirt codes.
void FillCarCondition(const Car& car, uint8_t out[CAR_CONDITION_BYTES], uint8_t playerId);
// Applies a received condition to the car. False (nothing changed) when the packet is
// shorter than 56 bytes or is not of type 2.
bool ApplyCarCondition(Car& car, const uint8_t* in, int length);

// Per step for local cars, after the contact forces: records impacts of body contacts that
// newly pressed harder than the car's weight, queues them for the peers and dents the body.
void CarImpactStep(Car& car, PlayerSlot* player);
// Applies the impact list to the body (contact points, wheel mounts) in list order. Impacts
// naming a contact point the car does not have are skipped.
void DentCarBody(Car& car);
// Every contact point and wheel mount back to its undamaged position (withMeshes also the
// body meshes, which the car graphics keep).
void RestoreCarShape(Car& car, bool withMeshes);
// Fuel = capacity x min(percent / 100, 1).
void SetCarFuel(Car& car, int percent);
// A reset is pending (StartRequest 1) and the car stands still.
void CarStopMotion(Car& car);

// The 16-bit packed impact direction (body frame) and back: each component x 30720,
// its top five bits kept.
uint16_t PackImpactDirection(const Vec3& n);
Vec3 UnpackImpactDirection(uint16_t packed);
