// Stand-ins for services of the race session that are not built yet. Each does the least that
// lets its callers run; the issue that builds the race session replaces this file.
#include "race/ainames.h"
#include "race/cameras.h"
#include "race/racekeys.h"
#include "race/racescreen.h"
#include "race/replaycontrol.h"

char FkeyMessages[32][64];

int RaceScreenViewsCar()
{
    return 0;
}

int RaceScreenHasFocus()
{
    return 0;
}

void ReadAiNames() {}
void ReadFkeys() {}
void StartTrackIR() {}
void PollKeysOutsideRace() {}
void ReplayTimeScale() {}
