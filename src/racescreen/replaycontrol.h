// Replay control of the race screen: pause, seek, restart and the end of a replay, and the
// recording of replays while a session runs.
#pragma once

#include <cstdint>

struct RaceScreenRec;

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

void StopReplayRecording(RaceScreenRec& screen);
void ReplayRestart(RaceScreenRec& screen);
void EndReplaySeek(RaceScreenRec& screen, int code);
// A single-player replay ran out of records.
void EndOfReplay(RaceScreenRec& screen);
// A multiplayer replay ran out of records.
void ReplayStep(RaceScreenRec& screen);
void ReplayUnpause();
