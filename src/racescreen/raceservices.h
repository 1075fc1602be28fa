// Race screen services: the accessors other parts of the program ask while a session runs,
// loading, adding and removing players' cars, the race actions of the game stream, and the
// knowledge save and graphics rebuild around a session. Most do nothing, or answer 0, while no
// race screen exists.
#pragma once

#include <cstdint>

#include "physics/setup.h"

struct Car;
struct FxVector;
struct RaceScreenRec;

// The session's name: "practice session", "qualifying" or "race".
const char* RaceTypeName();
int IsWatchingOnly();
void SetRaceScreenPending();
int LayoutEditorFlag();
int InLayoutEditor();
void RequestLapDataName();
// Just after a multiplayer race's start: "label (n)", n the seconds (12 down to 1) left in
// which a driver may not join; null otherwise (no race screen, lights not yet green, an
// autocross route, no laps, offline or a multiplayer replay). The text lives until the next
// call.
const char* RaceTimeText(const char* label);
// Interface sample 4 for kind 3, else 3, when the car is the viewed car.
void CarSoundCue(const Car* car, int kind);
// View mode 1 or 2 (the high and the track cameras), or the layout editor is open.
int ExternalCameraActive();
// The car is the race screen's own car.
int IsPlayerCar(const Car* car);
// The viewed car, null without a race screen.
Car* ViewedCar();
// The own car is driven from elsewhere from now on (spectating, a driver change): it becomes a
// remote car, the screen has no own car and the view goes to the track cameras. The display
// panel closes in any case.
void DropOwnCar();
// The slot's car becomes the own car, simulated here again, and is viewed in the default view
// with the car's script run and its setup kept as the setup at the start.
void ViewPlayerCar(int slotIndex);

// What the race screen keeps per car beside the car record (up to 64 cars, made on first use;
// ForgetRaceCarState drops it, and the car's pit record, when the car goes).
struct RaceCarState {
    const Car* Owner = nullptr;
    uint8_t OnGrid = 0;          // placed on the grid at the start
    uint8_t StartLane = 0;       // 0..7 across the road at the start, 0 the left edge
    uint8_t ControlPending = 0;  // a race-control text waits to be shown
    uint8_t SetupAtStart[SETUP_BYTES] = {};
};
RaceCarState* RaceCarStateOf(const Car* car);
void ForgetRaceCarState(const Car* car);

// The car definition's path of a car name from the car table (code or display name, any
// case); false for a name the table does not know, so no other text becomes a path.
bool PlayerCarPath(const char* carName, char* out, int outSize);
// Builds the slot's car; false when the slot has no car name or the car did not load.
bool LoadPlayerCar(int slotIndex);

// Where AddRaceCar put the car.
enum AddPlace { ADD_ON_GRID = 0, ADD_IN_PITS = 1 };
// A player joins a running session: true when the car was added; place says where.
bool AddRaceCar(int slotIndex, AddPlace* place);
// The lowest grid index of 0..31 that no slot but skip uses (-1 when all are taken).
int FreeGridIndex(int skip);
// A player's car leaves the race.
void RemoveRaceCar(int slotIndex);

// Byte 1 of a race action packet (PKT_RACE_ACTION).
enum RaceActionCode : uint8_t {
    ACTION_VOTE_END = 0,
    ACTION_VOTE_RESTART = 1,
    ACTION_VOTE_QUALIFY = 2,
    ACTION_REPLAY_SLOWER = 5,
    ACTION_REPLAY_FASTER = 6,
    ACTION_SPECTATE = 7,
    ACTION_VOTE_CANCELLED = 8,
    ACTION_LEAVE_RACE = 9,
    ACTION_TO_PIT_LANE = 10,
    ACTION_ALL_TO_PIT_LANE = 11,
    ACTION_CLEAR_CONTROL_TEXT = 12,
};

// Who may run a race action: 7, 9 and 10 only for the sender's own players (or from
// connection 0), 11 and 12 only from the host or an admin. False refuses the packet.
bool RaceActionAllowed(int conn, const uint8_t* packet);
// A race action packet {17, action, byte 2, byte 3} of connection conn, at its tick; false
// when the connection may not send it (nothing then happens).
bool RaceAction(RaceScreenRec* screen, const uint8_t* packet, int conn);
// The host's answer to a guest's restart vote: 0 allowed, else the numbered message (55 too
// early, 56 some people are still racing).
int RestartRefusalCode(int conn);
// Cancels the votes and tells the guest of connection conn why (numbered message code).
void RefuseGuestAction(int conn, int code);
int AllLocalCarsReady();
void ReportObjectHit(const FxVector& point, float radius);
void OpenLayoutEditor();
void LapDataOutput(void* dialog, const char* name);
void SetCarPathLearning(int slotIndex);
// Writes the world's path knowledge when a car completed a lap since the last save.
void SaveCarKnowledge();
void ReloadRaceGraphics();
void RaceRecordDelete();

// Fills the tables through which the layers below reach the race screen; once at start-up.
void RaceScreenInstallHooks();
// The green light: the session's false start is cleared and every car of the race record gets
// its race start values (timing starts).
void RaceStartsGreen(Car* car);
