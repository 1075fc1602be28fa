// Car race hooks: the false-start check as a car moves off, the race start values, lap and
// split timing with the packets that carry the times to every machine, the hot-lap best,
// status texts, the player-slot look-up and catch-up stepping. The race owns them; the car
// step and the path progress call them.
//
// Times are 0.01 s steps of the car's own StepCount; a time of NO_TIME steps (one hour) or
// more means no time.
#pragma once

#include <cstdint>

#include "race/packettypes.h"

struct Car;
struct FxVector;
struct PlayerSlot;

inline constexpr int32_t NO_TIME = 360000;

// Penalty codes of PenaltyState and packet 66.
enum : uint8_t {
    PENALTY_DRIVE_THROUGH = 1,
    PENALTY_STOP_GO = 3,
    PENALTY_30_S = 5,
    PENALTY_45_S = 6,
};
inline constexpr uint8_t PENALTY_REASON_FALSE_START = 3;

// The car's telemetry file at the start and finish line: the replay subsystem fills the table
// at start-up (empty: no files). lapDone is 0 at the start of timing and 1 when a lap was
// completed (called before LapsDone counts it, with HlvcThisLap still that lap's).
struct CarTelemetryHookTable {
    void (*lineCrossed)(Car* car, int lapDone) = nullptr;
};
extern CarTelemetryHookTable CarTelemetryHooks;

// Set when a start penalty is sent; cleared when the start lights turn green and when a
// session starts. While it is set, local players may not join.
extern int SessionFalseStart;

// The first of the race record's slots whose car is this car; null without a race record.
PlayerSlot* CarFindPlayer(const Car* car);
// A car at rest moved off (physics' rest check, CarStopCheck): a local car that moves off
// before its start is penalised once.
void CarMovedOff(Car* car);
// Autocross false start: {50, id, 30, 3}.
void CarSendFalseStart(Car* car, PlayerSlot* slot);
// Race false start: {66, id, code, 3}, the code by the race length, the pit lane and whether
// a red light was lit.
void CarSendStartPenalty(Car* car, PlayerSlot* slot);
// The car's values at the race start (nothing in a hot-lapping session).
void CarRaceInit(Car* car);
// A timing line (1 the start and finish line, 2.. the splits) was crossed.
void CarLapCheck(Car* car, int line);
// The timing of a local car at a line; 1 when a split or lap time was taken.
int CarLapCross(Car* car, int line);
// Shows the last time for 6 s when it is a time; returns it.
int32_t CarArmTimer(Car* car);
void CarSetStatusDisq(Car* car);
void CarSetStatusFinished(Car* car);
void CarSetStatusQualOver(Car* car);
// An issued drive-through (1) or stop-go (3) becomes due to be served (2, 4).
void CarAdvanceState(Car* car);
void CarSetPosition(Car* car, const FxVector& pos);
// Steps a car shown outside the world step up to the game time: frameMs more milliseconds
// are due, at most 100 ms (10 steps) are made up per call, nothing while the window is
// inactive.
void CarCatchUp(Car* car, uint32_t frameMs, bool windowInactive);

// Fills physics' CarRaceHooks with the race's entries (physics/racehooks.h). Start-up calls
// it once, as does every test program and tool that races cars.
void RaceInstallCarHooks();
