// What the race keeps of each car, apart from the car's mechanics: lap and split timing,
// results, penalties, the status text, the telemetry name, the control markers of the packet
// handlers and the path progress. The record follows the car, not the player slot: a take-over
// moves a car to another slot with its laps. The race makes one for every car as the car is
// made (the car race hooks) and frees it with the car; RaceOf reaches it in one load.
//
// Times count 0.01 s steps of the car's own StepCount; a time of NO_TIME steps (one hour) or
// more means no time.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/motion.h"
#include "physics/car.h"

struct CarRaceState {
    // --- Lap timing and results ---
    int32_t TelemetryState = 0;
    int32_t NextLine = 1;  // next timing line expected
    int32_t NextLineWord = 1;
    int32_t QualifyingTimed = 1;
    int32_t BestLap = -1;
    int32_t LastTime = 0;
    int32_t PenaltyTime = 0;
    int32_t LapStartStep = 0;
    int32_t RaceStartStep = 0;
    int32_t TotalTime = 0;
    int32_t TimeReported = 0;
    uint16_t LapsDone = 0;
    uint16_t LapsReported = 0;
    uint8_t Finished = 0, ResultDone = 0;
    int32_t LastResultStep = -1;  // StepCount when a best time of the car was entered, -1 none
    uint8_t LastWasLap = 0;
    uint8_t StartReported = 0;
    int32_t SinceStart = 0, HotLapAtLine = 0;
    int32_t SplitTimes[4] = {0, 0, 0, 0};
    int32_t LapDelta = 0;
    float LastLapDistance = 0.0f;  // m

    // --- Penalties and pit stops ---
    uint8_t PenaltyState = 0, StartPenaltyKind = 0, PenaltyReason = 0, PitStops = 0;
    uint8_t PitStopDone = 0;      // the stop a race may require was made during the race
    int32_t WrongWayCounter = 0;  // backward node passes (the wrong-way rule)
    // Steps spent moving and facing against the path (the displays' and the restart vote's
    // "going the wrong way"); cleared by any forward motion and below 1 m/s.
    int32_t WrongWaySteps = 0;

    // --- Markers, status and telemetry ---
    uint8_t PlayerMarker[2] = {255, 255};  // player-id markers set by packet handlers
    uint8_t LastControlObject = 255, NextControlObject = 0, CameraByte = 3;
    // Set to 250 when the own car's camera byte changes (the view mode it is seen in, 255
    // when another car is viewed); the car's drawing counts it down.
    uint8_t ViewChangedCountdown = 0;
    // Autocross: the car lay behind the gate it expects next (a crossing may count), and its
    // speed at the last gate it passed (m/s).
    uint8_t RouteArmed = 0;
    float GateSpeed = 0.0f;
    // The car lays path knowledge (set by the race screen from the rubber setting).
    uint8_t LearnsPath = 0;
    char TelemetryName[64] = {};  // a replay's name (up to 63) in the replay check
    int32_t StatusCodePage = 0;
    char StatusText[32] = {};
    uint8_t RaceCounters[64] = {};
    uint8_t Notice[4] = {68, 0, 0, 0};

    // --- Path progress (race/followpath), taken while the car lies between two node lines:
    // the blended node's direction and smoothed limits (m, left negative) at the car ---
    float PathDistance = 0.0f, PathSpeedRef = 0.0f;  // m along the path; m/s
    float LateralOffset = 0.0f;                      // m, right of the path direction positive
    float PathLeft = 0.0f, PathRight = 0.0f, PathDirX = 0.0f, PathDirY = 0.0f;
    uint8_t LateralZone = 0;        // 0..7 across the road
    uint8_t OnPathBlend = 0;        // the values above are the car's
    FxVector StartPos = {0, 0, 0};  // 16.16, where the race start found the car
    FxVector ResetPos = {0, 0, 0};  // 16.16, where the last reset put it
    int32_t ResetStep = -1;         // StepCount of that reset, -1 none
    // An AI's reset requests refused one after another: StepCount of the first and of the
    // last (-1 none).
    int32_t ResetWaitFrom = -1, ResetRefusedStep = -1;
    uint8_t DelayedSend[3] = {0, 0, 0};  // steps to the car adjust, pit settings, camera packets

    // --- The camera's view of the car: its smoothed position (x, y, z in metres, z at the
    // body height) and the driver's head look angle (radians) ---
    MotionProfile ViewProfile[4] = {};
};

// The car race hooks' carMade and carGone: make the car's record when it has none (also on
// first use, for a car made before the race's hooks were filled), and free it.
void CarRaceAttach(Car* car);
void CarRaceDetach(Car* car);

inline CarRaceState& RaceOf(Car& car)
{
    if (!car.Race)
        CarRaceAttach(&car);
    return *car.Race;
}
inline CarRaceState& RaceOf(Car* car)
{
    return RaceOf(*car);
}
// A car without a record reads the values of a fresh one.
const CarRaceState& RaceOf(const Car& car);
inline const CarRaceState& RaceOf(const Car* car)
{
    return RaceOf(*car);
}

// The race values of a new session: timing, results, penalties and markers start afresh (the
// path progress, the status text and the telemetry name stay).
void ResetCarRace(Car& car);
// Clears the status text and the race counters.
void ClearCarStatus(Car& car);

// The race part of the consistency check: continues an MSB-first CRC-32 with the best lap,
// the reported time and laps, pit stops, penalty, markers and the result flag.
void CarRaceChecksum(const Car& car, uint32_t& crcRace);

// The race-state record a joining guest receives for a car (16 bytes: result flag, penalty
// state and reason, pit stops, reported laps (u16), the two markers, best lap and reported
// time (i32), little-endian); the lap timing restarts startDelay seconds after the reported
// time. False when the record is short.
inline constexpr int CAR_RACE_STATE_BYTES = 16;
bool ApplyCarRaceState(Car& car, const uint8_t* record, int length, int startDelay);
