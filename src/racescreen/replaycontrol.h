// Replay control of the race screen: pause, speed, seek, restart and the end of a replay, and
// the recording of replays while a session runs.
#pragma once

#include <cstdint>

struct Car;
struct RaceScreenRec;

// What replay control asks of the subsystems beside it: filled at start-up, an empty entry
// does nothing.
struct ReplayControlServiceTable {
    // Rebuilds a car's render object once a seek has ended (the cars ran on undrawn).
    void (*buildCarRender)(Car& car) = nullptr;
    // A seek ended with this SeekResultValue: the outside-program interface answers the
    // program that asked for the replay position, when one waits.
    void (*answerSeek)(int code) = nullptr;
};
extern ReplayControlServiceTable ReplayControlServices;

extern int ReplayPaused;
// A replay asked for by an outside program or a typed command stops at its end; the race
// screen takes the request at entry.
extern int ReplayStopAtEnd;
extern int ReplaySeeking;
extern int32_t ReplaySeekTarget;  // step the seek runs to
extern int ReplayFastForward;     // a multiplayer replay seeks far ahead
extern int ReplayBroken;          // the replay's records stopped matching the session
extern int32_t ReplayFirstStep;   // step counter at the replay's first record
extern int32_t ReplayFurthestStep;

// Answers of a seek (0 when it started).
enum SeekResultValue {
    SEEK_STARTED = 0,
    SEEK_THERE = 1,
    SEEK_NO_RACE = 9,
    SEEK_ABORTED = 10,
    SEEK_BROKEN = 11,
};

// Seeks no further than this many steps ahead without covering the scene.
inline constexpr int32_t SEEK_BLANK_STEPS = 100;
// The replay speeds reachable from 1: 1/8 .. 32 in factors of 2.
inline constexpr float REPLAY_SPEED_MIN = 0.125f;
inline constexpr float REPLAY_SPEED_MAX = 32.0f;
// A session shorter than this (steps) is not saved automatically.
inline constexpr int32_t AUTO_SAVE_MIN_STEPS = 3000;

// The first step and the length (steps) of the playing replay; false when none plays.
bool ReplayBarRange(int32_t* start, int32_t* length);
// Runs the replay to the target step (clamped to the replay), forward by running the steps
// fast, backward by restarting it; pause: pause when it gets there. A SeekResultValue.
int ReplaySeek(int32_t target, int pause);
void EndReplaySeek(RaceScreenRec& screen, int code);
// Covers the scene with the background picture (clear mode 1) for a long seek or a race start,
// unless it is already blanked or a full-screen menu covers it.
void BlankForSeek(RaceScreenRec& screen);

// A single-player replay starts again from its first step; a live offline session that was
// recorded long enough is saved and then watched.
void ReplayRestart(RaceScreenRec& screen);
// Opens the single-player replay of the current name again into the current race record and
// starts it. False when it cannot be opened (the race screen keeps its state).
bool RaceStartFromReplay(RaceScreenRec& screen);
// A single-player replay ran out of records.
void EndOfReplay(RaceScreenRec& screen);
// A multiplayer replay ran out of records.
void ReplayStep(RaceScreenRec& screen);
// The playing replay's records stopped matching the session: said once, the session halts.
void ReplayOutOfSync(RaceScreenRec& screen);

// The replay bar's buttons (value 0 to start, 1 pause, 2 to end, 3 the time, 4 the view mode,
// 5 the viewed car; the right button steps 4 and 5 backwards).
struct Screen;
int ReplayBarButton(Screen* owner, intptr_t mouse, intptr_t value);

void ReplayPauseToggle();
void ReplayUnpause();
// Halve or double the replay speed within REPLAY_SPEED_MIN..REPLAY_SPEED_MAX; at a limit
// nothing changes. A speed within 0.1 of 1 becomes 1.
void ReplaySlower();
void ReplayFaster();

// Starts recording the live offline session of the screen (its first step).
void StartReplayRecording(RaceScreenRec& screen);
// Ends the recording when the session ends or restarts; keeps it under its auto-save name
// when it ran long enough and "SPR Auto Save " is 2.
void StopReplayRecording(RaceScreenRec& screen);
void StopRaceRecording();
// A change made the running recording invalid (a layout edit, a setup change).
void ShowNotRecording();
