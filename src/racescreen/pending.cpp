// Stand-ins for the race screen's services that are not built yet: replay control, cameras,
// player controls, lessons and the scene drawing. Each does the least that lets a session
// run: nothing is drawn and a replay ends where it stands.
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"

int ReplayPaused = 0;
int ReplayStopAtEnd = 0;
int ReplaySeeking = 0;
int32_t ReplaySeekTarget = 0;
int ReplayFastForward = 0;
int ReplayBroken = 0;
int32_t ReplayFirstStep = 0;
int32_t ReplayFurthestStep = 0;

void StopReplayRecording(RaceScreenRec&) {}
void ReplayRestart(RaceScreenRec&) {}
void EndReplaySeek(RaceScreenRec&, int)
{
    ReplaySeeking = 0;
}
void EndOfReplay(RaceScreenRec& screen)
{
    if (screen.StopAtReplayEnd)
        screen.Running = 0;
    else
        ReplayPaused = 1;
}
void ReplayStep(RaceScreenRec& screen)
{
    EndOfReplay(screen);
}
void ReplayUnpause()
{
    ReplayPaused = 0;
}

int ViewMode = 2;

void SetViewedCar(RaceScreenRec& screen, Car* car)
{
    screen.ViewedCar = car;
}

void SetViewMode(RaceScreenRec&, int mode)
{
    ViewMode = mode;
}

void ReadPlayerControls(RaceScreenRec&, int) {}

int ShowRacingLine = 0;
int CarsDrawnLastFrame = 0;

void DrawRaceScene(RaceScreenRec&, int) {}

void RaceStartFromReplay(RaceScreenRec&, const char*) {}
void LessonRestart() {}
void ReplaySlower() {}
void ReplayFaster() {}
void ShowNotRecording() {}
