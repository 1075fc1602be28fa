// Race start, votes and session end: the session is started on the loaded race record,
// and ended or restarted by votes counted inside the synchronised tick.
#pragma once

#include <cstdint>

struct RaceScreenRec;

// Starts the session; startStep is the step counter the session starts from (0, or the
// current step when joining).
void RaceStart(RaceScreenRec& screen, int isReplay, int join, int32_t startStep);
// Runs once per tick, inside the frame's tick loop.
void SessionVoteStep(RaceScreenRec& screen);
// Performs a vote or spectate action (1 join ... 6 end); from a key at most once a second.
void RaceScreenVoteKey(int action, int fromKey);
// A vote key action that waits while a guest connects (0 none); the frame retries it.
extern int PendingVoteAction;
