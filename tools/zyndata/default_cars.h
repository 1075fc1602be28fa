// The twenty default cars of the car model table: their definitions ("data\veh\<code>.veh"),
// the thirteen vehicle objects they are built on ("data\veh\<code>.vob"), a default engine
// file ("data\engine\<code>_default.eng") and a default setup file
// ("data\setups\<code>_default.set") for each.
//
// Each car has a character of its own (city car, hot hatches, a rallycross car, roadsters,
// coupes and grand tourers, a bike-engined lightweight, a kart-like micro racer, GT racers,
// touring cars and winged single-seaters); MAREK TOURING (VMA) is the demo touring car of the
// car tests, part for part.
#pragma once

#include <string>

struct CarDefinition;

// The definition of car index 0..19 of the car model table; false for other indices.
bool DefaultCarDefinition(int carIndex, CarDefinition& out);

// What a car is meant to do on a level road with its default setup, for the drive tests.
struct CarTarget {
    const char* kind;      // e.g. "city car"
    float dryMass;         // kg, with the driver, without fuel
    float topSpeedKmh[2];  // range the car's top speed should lie in
    float zeroTo100s[2];   // range of its 0-100 km/h time (0, 0: not expected to reach it)
};
const CarTarget& DefaultCarTarget(int carIndex);

// Writes "<dataFolder>/veh" (definitions and vehicle objects), the default engines into
// "<dataFolder>/engine" and the default setups into "<dataFolder>/setups"; the folders are made
// when missing. False with the reason on the first failure.
bool WriteDefaultCars(const char* dataFolder, std::string* error);
