// Pit lane, speed limit, penalties and race flags.
//
// The car step calls these for local cars every 0.01 s step. Every decision that all
// machines must share leaves as a game packet (penalty 66, pit stop 60, pit request 75, stop
// time 76, pit-lane message 77, race flag 70, take-over 71); the stream handlers apply them
// on every machine (race/penalties.h).
#pragma once

#include <cstdint>

#include "physics/setup.h"

struct Car;
struct PlayerSlot;
class ZoneEntity;

// Penalty codes of PenaltyState and of packet 66.
enum PenaltyCode : uint8_t {
    PENALTY_NONE = 0,
    PENALTY_DT_ISSUED = 1,
    PENALTY_DT_SERVE = 2,
    PENALTY_SG_ISSUED = 3,
    PENALTY_SG_SERVE = 4,
    PENALTY_30_SECONDS = 5,
    PENALTY_45_SECONDS = 6,
};

// Reasons of packet 66 (with penalty 0: reason 0 served, 1 cleared).
enum PenaltyReason : uint8_t {
    PENREASON_UNKNOWN = 0,
    PENREASON_ADMIN = 1,
    PENREASON_WRONG_WAY = 2,
    PENREASON_FALSE_START = 3,
    PENREASON_SPEEDING = 4,
    PENREASON_STOP_SHORT = 5,
    PENREASON_STOP_LATE = 6,
};

// PitState values.
enum PitStateValue : uint8_t {
    PIT_OUTSIDE = 0,
    PIT_IN_LANE = 1,
    PIT_WORKING = 2,
    PIT_SERVING = 3,
    PIT_DONE = 4,
};

inline constexpr int PIT_STAGE_REFUEL = 17;
inline constexpr uint32_t PIT_WORK_REFUEL = 0x20000;
inline constexpr int PIT_MESSAGE_STEPS = 250;
inline constexpr int PIT_STOP_GO_STEPS = 1000;  // a stop-go stop lasts 10 s
inline constexpr int PIT_BOX_MIN_STEPS = 2000;  // steps of the car before it may stop for work

// What the pit lane keeps per car besides the Car record's own race fields.
struct PitCarState {
    const Car* Owner = nullptr;
    uint8_t MessageCode = 0;  // 0 left, 1 entered, 2 no purpose, 3 drive-through, 4 stop-go
    int32_t MessageCountdown = 0;
    uint32_t WorkFlags = 0;  // bit n: stage n
    int32_t NextStageStep = 0;
    int32_t StopStartStep = 0;
    int32_t StopDuration = 0;   // steps
    float RefuelTarget = 0.0f;  // litres
    uint8_t Reported = 0;       // the stop went out as packet 60 in a live session
    int32_t BlueCounter = 0;
    uint8_t LastBlueId = 0;
    int32_t YellowCounter = 0;
    uint8_t RaceFlags = 0;         // bits 0-3 of packet 70: 1 blue, 2 yellow
    uint32_t RequestFlags = 0;     // the work of packet 75, cleared by packet 60 (all machines)
    CarSetup RequestedSetup = {};  // to be fitted at the next stop (race/pitwork)
    uint8_t SetupRequested = 0;
    uint8_t PuncturesBefore = 255;  // punctured wheels before this step's dynamics, 255 uncounted
};

// The pit record of a car (made on first use, for up to 64 cars); ForgetPitState drops it
// when the car goes.
PitCarState* PitStateOf(const Car* car);
void ForgetPitState(const Car* car);
void ClearPitStates();

// The pit-lane speeding kind for a speed (m/s) in a zone of the limit byte (km/h - 1): 0
// legal, 1 within 20 km/h over, 3 above that; in the last three laps 5 and 6 instead.
int PitSpeedingKind(float speed, int zoneByte, int lastThreeLaps);
// 1 for kinds 1 and 5, 2 for 3 and 6, else 0.
int PitSpeedingSeverity(int kind);
// The penalty a speeding kind gives a car holding current; -1 when it gives nothing.
int PitSpeedingPenalty(int kind, int current);
// The length of work stage 1..16 in 0.01 s steps.
int PitStageSteps(int stage);
// The next set work bit after stage (at most PIT_STAGE_REFUEL).
int PitNextStage(uint32_t workFlags, int stage);
// The pit-lane entry message code for a car's current penalty.
int PitEntryCode(int penalty);

// The car is held in its pit box with its stop not yet done: the work (or a penalty stop) is
// under way, and it stands there for as long as that takes.
bool PitWorkUnderWay(const Car& car);

// Pit lane entry and exit, speed limit, pit work and release. stopChanged: the car's rest
// state changed this step.
void UpdatePitLane(Car* car, PlayerSlot* player, float dt, int stopChanged);
// Resets cars that left the world, race flags, condition reports.
void CarPeriodicRaceChecks(Car* car, PlayerSlot* player);
// One blue-flag check with the car found behind (its player id, 0 none): the counter moves
// and packet 70 goes out as it crosses its marks.
void BlueFlagStep(Car* car, PlayerSlot* player, int behindId);
// One yellow-flag check: raise is 1 when the car is slow or turned across the path.
void YellowFlagStep(Car* car, PlayerSlot* player, int raise);

// Handles the car's pending button requests (ignition, limiter, traction control, lights,
// indicators).
void CarToggleRequests(Car* car);
// The value a car's pit limiter takes when it is switched on (by its button, or for a car put
// in the pits): the track's pit speed byte as PitSpeedLimit gives it; 0 (no limiter) on a
// track without pit zones.
uint8_t PitLimiterSetting();
// Control activity since the last position record sent: the steering word's change / 8 and
// twice the change of the throttle and brake high bytes add to the car's change score, which
// shortens the resend interval; when that runs out both are 0 (the record is due). Also counts
// the punctured wheels before the step's dynamics, for the condition report.
void CarChangeScore(Car* car);

// Services of path progress that the pit lane asks (stand-ins until those are built): the
// car is faster than its path speed reference and inside the smoothed road limits.
int CarAboveSpeedReference(const Car* car);
int CarInsideRoadLimits(const Car* car);
