// The car's contact slots, prepare and rebase (the seven PhysObj operations other than the
// step, defined as Car members), and two small operations on the car: the refuelling amount
// and the impact list.
#pragma once

#include <cstdint>

struct Car;
struct WorldMaterial;

// The material the ground plane z = 0 answers with: a hard road (surface kind 0), so that a
// car on the plane (no world loaded, or no track body under it) has road grip rather than the
// 0.1 of "no material".
extern WorldMaterial GroundPlaneMaterial;

// Litres the tank should hold after refuelling: the capacity without settings, otherwise the
// current level plus the pit settings' refuel percentage (pitFuelPercent < 0 for none),
// at most the capacity.
float CarFuelFill(const Car& car, int pitFuelPercent);
// Keeps the 16 strongest impacts: appends while fewer are held, else replaces the weakest
// (the first of equal strengths) when the new one is stronger. 1 added, 0 refused.
int CarAddImpact(Car& car, uint8_t point, uint8_t strength, uint16_t direction);

// The mileage packet (48): fuel in hundredths of a litre, distance in metres.
void SendMileagePacket(uint8_t fuel, uint16_t metres);
// The car's slot is a local human player in a multiplayer session (not a replay), the only
// case in which mileage is reported.
bool CarReportsMileage(const Car& car);
