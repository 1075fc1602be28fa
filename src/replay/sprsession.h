// The race screen's single-player replay: the recording of a live offline session as its
// steps run, and the one replay that plays back (open, session rebuilt from its header, the
// records of each step fed back, the halt when it goes out of step). The replay-check start
// mode reads its result codes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "replay/sprfile.h"

struct Car;

// Result codes of the replay check (the program's exit code in that start mode).
enum SprCheckCode {
    SPR_CODE_LAP_EQUAL = 1,     // the checked lap was valid with the header's lap time
    SPR_CODE_OPEN = 2,          // cannot be opened or fails the header check
    SPR_CODE_LATER = 3,         // sub-version above ours
    SPR_CODE_OBSOLETE = 4,      // sub-version or version too old
    SPR_CODE_NOT_HOT_LAP = 5,   // the check takes only hot-lap replays
    SPR_CODE_TRACK = 7,         // the replay's track cannot be selected
    SPR_CODE_NO_BEST_LAP = 8,   // hot-lap replay without a valid best lap
    SPR_CODE_START_PLACES = 9,  // fewer start positions than players
    SPR_CODE_OUT_OF_SYNC = 10,  // a consistency value differed
    SPR_CODE_LAP_OTHER = 11,    // the checked lap was valid with another time
    SPR_CODE_LAP_INVALID = 12,  // the checked lap was not valid
    SPR_CODE_END = 13,          // played to its end
};

// Filled at start-up by the shell; empty entries do nothing.
struct SprSessionHookTable {
    // Sets the process exit code (the first one set stays) and asks the program to quit.
    void (*quitWithCode)(int code) = nullptr;
    // Makes the named track the loaded world; 0 when it does not load.
    int (*loadTrack)(const char* track, int config, int reversed, int lightScheme) = nullptr;
};
extern SprSessionHookTable SprSessionHooks;

// The program runs as a replay check: refusals and the result end the run with a code.
extern int SprCheckMode;

// The replay that plays in the race screen, and its name.
extern SprReader SprPlayer;
extern char SprPlayerName[SPR_NAME_MAX];
// Steps the open replay plays (counted when it was opened).
extern int32_t SprPlayerLength;

// Opens the named replay and rebuilds its session in record: settings, track, players with
// their setups and looks, the layout (added to the track only with addLayout). 0 on success;
// else the replay-check code with *message, the reader closed and record left as it was
// apart from its slots' texts. In the check mode a replay that is not a hot lap, or a hot
// lap without a valid best lap, is refused too. The track must be the loaded world's (or load
// through the hook) and hold a start position for every player.
int SprOpenPlayback(const char* name, RaceRecord& record, bool addLayout, std::string* message);
// The same for a whole replay file in memory, played under the given name.
int SprOpenPlaybackImage(const void* data, size_t length, const char* name, RaceRecord& record,
                         bool addLayout, std::string* message);

// What the simulation step asks of the open replay, once per step with the race step counter
// before the physics step: 1 when the replay ended at this step or went out of step.
int SprPlayerStep(RaceRecord& record, int32_t step);
// The open replay stopped because a consistency value differed (set once, at that step).
bool SprPlayerOutOfSync();
// Closes the replay that plays.
void SprPlayerClose();

// The car crossed the start and finish line (CarTelemetryHooks.lineCrossed; lapDone 0 at the
// start of timing): a requested telemetry file opens, a recording one closes. In the replay
// check the lap of the replay's best time is requested under the replay's name, and its
// closing ends the check with 1, 11 or 12. A hot-lap header holds the best lap's times but
// not its number: without one the first timed lap is the one checked.
void SprTelemetryLine(Car* car, int lapDone);
// One telemetry sample of each car of the record whose file is open (after the physics step).
void SprTelemetrySteps(RaceRecord& record);

// Reports a code to the shell when the program runs as a replay check.
void SprCheckResult(int code);
// The replay check's lap in hundredths of a second once it has closed, else -1.
extern int32_t SprCheckedLapTime;

// The recording of the race screen's live offline session: started at its first step with
// the values the header needs, stopped (and auto-saved when long enough) when the session
// ends or restarts. Game packets queued while recording are recorded through
// SprRecordQueuedPacket; inStep tells whether they were queued inside a simulation step
// (they then run before the next step) or between steps (before the step that follows).
bool SprSessionStartRecording(RaceRecord& record, std::string* message);
// Stops the recording; true when it was kept under its auto-save name (*savedName, and
// SprKeptName until the next recording starts).
bool SprSessionStopRecording(const RaceRecord& record, int autoSaveSetting, bool watchOnly,
                             std::string* message, std::string* savedName);
void SprRecordQueuedPacket(const uint8_t* packet, int length);
extern char SprKeptName[SPR_NAME_MAX];
extern int SprQueueInStep;
