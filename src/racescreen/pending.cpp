// Stand-ins for race screen services that are built in their own modules of this folder
// (views, the viewed car, replay control, lessons). Each does the least its callers need.
#include "racescreen/racescreen.h"

#include "race/racerecord.h"

void SetViewMode(RaceScreenRec&, int) {}

void SetViewedCar(RaceScreenRec& screen, Car* car)
{
    screen.ViewedCar = car;
}

// The first car in slot order: enough for a viewed car to exist.
void CycleViewedCar(RaceScreenRec& screen, int)
{
    screen.ViewedCar = nullptr;
    if (!CurrentRace)
        return;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i)
        if (CurrentRace->Slots[i].Car) {
            screen.ViewedCar = CurrentRace->Slots[i].Car;
            return;
        }
}

void StopReplayRecording(RaceScreenRec&) {}
void RaceStartFromReplay(RaceScreenRec&, const char*) {}
void ReplayUnpause() {}
void LessonRestart() {}
void ReplaySlower() {}
void ReplayFaster() {}
void ShowNotRecording() {}

RaceScreenRec* RaceScreen = nullptr;
