// The race record: the one record of the current session and its player slots.
//
// Declared so far: the fields that the physics world step reads. The race-session issue
// completes the records and their operations.
#pragma once

#include <cstdint>

struct Car;

inline constexpr int MAX_PLAYERS = 32;

struct PlayerSlot {
    ::Car* Car = nullptr;  // owned; null while the car is not loaded
};

struct RaceRecord {
    int32_t StepCount = 0;    // 0.01 s steps since the session start
    int32_t PlayerCount = 0;  // slots in use, packed from index 0
    int32_t HlvcMode = 0;     // hot-lap validity checking is on (1)
    PlayerSlot Slots[MAX_PLAYERS];
};

// The session record; null while no session exists.
extern RaceRecord* CurrentRace;
