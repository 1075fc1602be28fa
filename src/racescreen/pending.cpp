// Stand-ins for the race screen's services that are not built yet: replay control, cameras,
// player controls, lessons and the scene drawing. Each does the least that lets a session
// run: nothing is drawn.
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"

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

void LessonRestart() {}
