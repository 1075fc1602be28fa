// AI drivers: one record per AI car. Each 0.01 s step the driver reads its car and the track,
// picks throttle, brake and steering targets by its mode and writes them into the car's
// control words at a human's pedal and steering rates, so the car itself runs the ordinary
// car step. The driving modes are in race/aimodes.cpp.
#pragma once

#include <cstdint>
#include <functional>

#include "core/fixed.h"
#include "race/racingline.h"

struct Car;
struct Path;
struct PathFollower;

// Modes of the driver.
enum AiMode : int32_t {
    AI_MODE_WAIT = 1,      // at the start lights
    AI_MODE_DELAY = 2,     // start delay (practice cars leave one by one)
    AI_MODE_RACE = 3,      // racing
    AI_MODE_TO_PITS = 4,   // to the pits after the session
    AI_MODE_DRIVE_ON = 5,  // on with no pit lane: pull over and stop
    AI_MODE_RECOVER = 6,   // reversing away from an obstacle
    AI_MODE_STOPPED = 7,
};

// Pit plans.
enum AiPitPlan : uint8_t {
    AI_PIT_NONE = 0,
    AI_PIT_DRIVE_THROUGH = 1,
    AI_PIT_STOP_GO = 2,
    AI_PIT_SERVICE = 3,
    AI_PIT_PARK = 4,  // park at the grid position after the session
};

inline constexpr float AI_STEP = 0.01f;             // s
inline constexpr float AI_PEDAL_RATE = 10.0f;       // pedal travel per second
inline constexpr int AI_STOP_GO_STEPS = 1000;       // a stop-go holds longer than this
inline constexpr int AI_SAMPLE_STEPS = 128;         // steps between stuck samples
inline constexpr int32_t AI_STUCK_DISTANCE = 8191;  // 16.16 m: 1/8 m
// Our own longer watch: a racing or recovering car that has not got 2 m from where it was
// for this many steps (12 samples, 15.36 s) is going nowhere.
inline constexpr int32_t AI_NOWHERE_DISTANCE = 2 * 65536;  // 16.16 m
inline constexpr int32_t AI_NOWHERE_STEPS = 12 * 128;
// In the pit lane a car may wait a while (for a box still taken, say): 48 samples, 61.44 s.
inline constexpr int32_t AI_PIT_NOWHERE_STEPS = 48 * 128;
inline constexpr int AI_MAX_PLAYERS = 32;
inline constexpr float AI_SKILL_FACTORS[5] = {0.6f, 0.7f, 0.8f, 0.9f, 1.0f};

struct AiPos2 {
    int32_t x = 0, y = 0;  // 16.16 m
};

// The passing state of one other player slot.
struct AiCarEntry {
    int32_t Countdown = 0;  // steps until the car is checked again
    uint32_t SideSet = 0;   // a side to pass it on was chosen
    float Offset = 0.0f;    // lateral offset to pass at, m right of the line
};

struct AiDriver {
    ::Car* Car = nullptr;  // not owned
    int32_t Mode = AI_MODE_STOPPED;
    int32_t ModeStage = 0;
    int32_t LineConfig = 0, LineReversed = 0;
    PathFollower* Follower = nullptr;  // owned; node -1 until the car is located
    AiPath Line;
    AiPath PitLine;
    float ThrottleTarget = 0.0f;  // 0..1
    float SteerTarget = 0.0f;     // -1 full left .. 1 full right
    float BrakeTarget = 0.0f;     // 0..1
    float TargetDir[3] = {0, 0, 0};
    AiPos2 RecentPos[4];     // stuck samples, oldest first
    AiPos2 WatchPos;         // where the going-nowhere watch last saw the car 2 m on
    int32_t WatchStep = -1;  // race step of WatchPos; -1 unset
    int32_t WatchNode = -1;  // the follower's ring node and pit line node there
    int32_t WatchPitNode = 0;
    uint8_t RecoverFails = 0;    // recoveries that ended stuck in reverse since it last drove
    int32_t SeenResetStep = -1;  // the car's last reset the driver has taken in
    float LookAhead = 0.1f;      // s
    uint8_t Skill = 4;           // 0..4
    uint8_t HasPitLine = 0, OnPitLine = 0;
    uint8_t PitPlan = AI_PIT_NONE;
    uint8_t ShiftHold = 0;  // steps left of the current gear request
    uint8_t ShiftGear = 0;  // gear expected after an up-shift
    uint8_t WaitRevs = 0;   // H-pattern: throttle closed until the engine matches the road
    uint8_t PitBox = 0;
    uint8_t CurveIndex = 0;
    uint8_t PullOverStarted = 0, PullOverSide = 0;
    uint8_t PitStage = 0;  // 1..7 of the pit manoeuvre
    uint16_t PitLap = 0;
    FxVector PitTarget = {0, 0, 0};
    float PitTargetDir[2] = {0, 0};
    int32_t PitLineNode = 0;
    int32_t PitEntryNode = 0, PitExitNode = 0;
    int32_t WaitSteps = 0;
    float SteerRate = 0.0f;                        // per second
    float MinTurnRadius = 0.0f;                    // m
    float RearAxleDist = 0.0f;                     // m
    float PitSpeed = 0.0f;                         // m/s
    float WantedOffset = 0.0f, LineOffset = 0.0f;  // m right of the line
    uint32_t Blocked = 0, ReturnToLine = 0;
    float SpeedCap = 200.0f;        // m/s
    float ToCar[4] = {0, 0, 0, 0};  // vector to the car being checked and its length
    AiCarEntry CarTable[AI_MAX_PLAYERS];
};

// Makes a driver for a car (not owned) at skill 0..4; null when out of memory.
AiDriver* CreateAiDriver(Car* car, int skill);
// Frees an AI driver made for a slot; null does nothing.
void DestroyAiDriver(AiDriver* ai);

// Reset for a (re)start. kind 0: wait for the lights; 1: leave after a random 1 to 33.76 s
// drawn from FrameRandom; 2: leave after exactly 1 s.
void AiDriverReset(AiDriver& ai, int kind);
// The delay kind the race start passes: 0 when every car waits for the lights.
int AiStartDelayKind();
// Frees both lines; mode stopped.
void AiDriverStop(AiDriver& ai);
void AiSetMode(AiDriver& ai, int mode);

// Loads and builds the lines for the loaded world and the car. A file that loads but no
// longer fits the track is renamed to ".bad" (never deleted: it may be the user's) and
// reported. False when the driver has no line.
bool AiLoadPathInfo(AiDriver& ai);

// One step of one driver; viewed: the car whose racing line is shown.
void AiDriverUpdate(AiDriver& ai, float dt, bool viewed);
// Steps every AI driver of the race whose car has existed for 100 steps; viewed is the car
// whose racing-line data is kept.
void AiDriversStep(Car* viewed);

// At split k of the car: plan a drive-through, stop-go or service stop.
void AiPitDecision(AiDriver& ai, int checkpoint);
// At a lap line: end of the session or the qualifying run.
void AiPitState(AiDriver& ai, int gridIndex);
// Wheel damage and wear: true when a stop is needed; *factor (when given) the speed factor
// 0.5..1 the damage allows.
bool AiWearScore(const AiDriver& ai, float* factor);
// The grip factor the racing line's speeds are planned with: the wear score's factor times
// the share of their clean grip the tyres have now, 1 less the mean dirt of the dirtiest
// tread (dirt picked up on grass and gravel wears off on the road only slowly).
float AiPlanGrip(const AiDriver& ai);
// Computes the fuel plan, queues the player's pit options when they differ and prints the
// plan. False when the line cannot be had.
bool AiLapFuelReport(AiDriver& ai, int slot, bool qualifying);

// Pushes a position sample: true (and the samples reset) when the car has not moved 1/8 m
// since the three older samples.
bool AiStuckCheck(AiDriver& ai, const FxVector& pos);
void AiStuckReset(AiDriver& ai);
// The going-nowhere watch, fed at every stuck sample: true when the car has not got 2 m on,
// and on along its ring or pit line, for limit steps (a car driving round in circles, its
// steering knocked out of true, goes nowhere too). exempt (a car that may stand: held in its pit
// box, after the session, with the engine off) starts the watch again from the car's place.
bool AiGoingNowhere(AiDriver& ai, const FxVector& pos, int32_t step, bool exempt,
                    int32_t limit = AI_NOWHERE_STEPS);

// Writes the targets into the car's control words: pedals at 10 per second, one pedal at a
// time; steering at SteerRate.
void AiControls(AiDriver& ai, float dt);
void AiShiftUp(AiDriver& ai);
void AiShiftDown(AiDriver& ai);

// The modes (race/aimodes.cpp).
void AiWaitMode(AiDriver& ai);
void AiStartDelayMode(AiDriver& ai);
void AiRaceMode(AiDriver& ai, float dt, bool viewed);
void AiRecoverMode(AiDriver& ai);
void AiStopMode(AiDriver& ai, bool hold);
void AiToRecover(AiDriver& ai);
void AiToRace(AiDriver& ai);
// A car that cannot drive on asks to be put back on the road under the player's own reset
// rule (offline always, online when the host allows resets); elsewhere it stops. False when
// no request went out (the spot check refused every spot, or one was sent too recently).
bool AiAskForReset(AiDriver& ai);
// Whether a lateral offset o (m) stays on the road from node start on for time s at speed v:
// 1 no, 2 yes. The road form takes o relative to each node's line offset (3 yes).
int AiOffsetFitsLine(const AiDriver& ai, int start, float o, float v, float time);
int AiOffsetFitsRoad(const AiDriver& ai, int start, float o, float v, float time);
// The passing state and line offset of one step of the racing mode at the driver's node:
// cars alongside bound the offset, cars ahead are passed on a side that stays on the road.
void AiChooseOffset(AiDriver& ai, int node, bool offPitLine);
// Decides follow or pass for the car of slot index (fills its CarTable entry).
void AiCheckCarAhead(AiDriver& ai, int index, const ::Car& other);
// The pit box stages after the car has reached its box: brake, wait (a stop-go longer than
// 1000 steps from StopStep), then leave as a drive-through.
void AiPitBoxStep(AiDriver& ai);
// The pit line (race/aipit.cpp): the second node chain's pit lane nodes joined to the racing
// line at both ends by curves that keep to the road; each join is searched from 6 ring nodes
// up to at most half the ring. False (no pit line) without pit nodes or when they cannot be
// placed beside the ring.
bool AiPreparePath(AiDriver& ai);
// The join search: check(m, kerb) builds and tests the join of m ring nodes (0 usable, and
// kerb set when it touched a kerb). The longest usable join, preferring joins clear of kerbs
// once one was found; 5 when the first try fails.
int AiPitJoinSearch(int ringNodes, const std::function<int(int m, int& kerb)>& check);
// Builds the pit line after the racing line was loaded and plans its speeds; HasPitLine.
void AiLoadPitLine(AiDriver& ai);
// Plans the pit line's speeds for the car as it is (at 0.8 of the skill and wear factors).
void AiPlanPitLine(AiDriver& ai);
// The car turns into the pit line at its entry node: speeds re-planned, and for a stop the
// manoeuvre starts with the box by race position.
void AiEnterPitLine(AiDriver& ai);
// The start delay is over: practice cars standing in the pit lane (within 8 m of the pit
// line) leave along it from its nearest node.
void AiLeaveFromPits(AiDriver& ai);
// The end of the pit line: back on the racing line; the plan ends unless the car parks.
void AiLeavePitLine(AiDriver& ai);
// The car was put back on the road (a reset, which also repairs it): a pit line it was on is
// left, and taken again from its nearest node only where the car now stands beside it.
void AiAfterReset(AiDriver& ai);
// Pit line steering (race/aipit.cpp): square to the line when far from it (L, m right of the
// record), along it when near; error gets the lateral error to steer out.
void PitLineSteer(AiDriver& ai, const AiLineNode& rec, float L, float& error);
// Steers at the pit box (P the look-ahead point) and runs the stop; true while the box
// manoeuvre owns the targets.
bool PitBoxManoeuvre(AiDriver& ai, const FxVector& P, float& error);

// Step counter the modes sample on: the race's, or the car's without a race.
int32_t AiStepCounter(const AiDriver& ai);
// The loaded world's timing path the drivers follow; null without a world or path.
Path* WorldPath();
float AiSkillFactor(const AiDriver& ai);
// The car's steering lock in radians.
float AiSteerLock(const Car& car);
