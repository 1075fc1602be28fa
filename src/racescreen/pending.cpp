// Stand-ins for the race screen's services that are not built yet: replay control, cameras
// and lessons. Each does the least that lets a session run.
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"

int ViewMode = 2;

void SetViewedCar(RaceScreenRec& screen, Car* car)
{
    screen.ViewedCar = car;
}

void SetViewMode(RaceScreenRec&, int mode)
{
    ViewMode = mode;
}

void LessonRestart() {}
