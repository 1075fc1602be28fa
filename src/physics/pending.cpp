// Stand-ins for services of the vehicle physics that are not built yet: the race hooks of
// the car. Each does the least that lets the car step run; the issue that builds them
// replaces this file.
#include "physics/car.h"
#include "physics/carrace.h"
#include "race/progress.h"
#include "race/racerecord.h"

PlayerSlot* CarFindPlayer(const Car* car)
{
    if (!CurrentRace || !car) return nullptr;
    for (int s = 0; s < CurrentRace->PlayerCount && s < MAX_PLAYERS; ++s) {
        if (CurrentRace->Slots[s].Car == car) return &CurrentRace->Slots[s];
    }
    return nullptr;
}

// Stop detection without the false-start check (which needs the start lights).
int CarStopCheck(Car* car)
{
    if (car->StopCheckCount < 100) {
        ++car->StopCheckCount;
        return 0;
    }
    float threshold = car->Stopped ? 1.0f : 0.6f;
    uint8_t atRest = car->Speed < threshold ? 1 : 0;
    if (atRest == car->Stopped) return 0;
    car->Stopped = atRest;
    if (atRest) {
        car->LastInputStep = car->StepCount;
        if (!car->PitHold) car->StopStep = car->StepCount;
        car->RestCount = 0;
        car->LastInputSum = CarInputSum(car);
    }
    return 1;
}

