// The race record: the one record of the current session and its player slots.
//
// Declared so far: the fields that the physics world step reads. The race-session issue
// completes the records and their operations.
#pragma once

#include <cstdint>

struct Car;

inline constexpr int MAX_PLAYERS = 32;

// Player types: who drives the slot's car and where it is simulated.
enum PlayerType : uint8_t {
    PLAYER_LOCAL_HUMAN = 0,
    PLAYER_REMOTE_HUMAN = 1,
    PLAYER_LOCAL_AI = 2,
    PLAYER_REMOTE_AI = 3
};

struct PlayerSlot {
    ::Car* Car = nullptr;  // owned; null while the car is not loaded
    uint8_t PlayerId = 0;  // unique within the session; keys every per-player game packet
    uint8_t Type = PLAYER_LOCAL_HUMAN;
};

struct RaceRecord {
    int32_t StepCount = 0;    // 0.01 s steps since the session start
    int32_t PlayerCount = 0;  // slots in use, packed from index 0
    int32_t HlvcMode = 0;     // hot-lap validity checking is on (1)
    int32_t HotLapMode = 0;   // a hot-lapping session
    int32_t StartDelay = 0;   // s from the session start to the race start
    PlayerSlot Slots[MAX_PLAYERS];
};

// The session record; null while no session exists.
extern RaceRecord* CurrentRace;
