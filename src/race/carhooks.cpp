// The car race hooks built so far: the player-slot look-up and stop detection.
#include "race/carhooks.h"

#include "physics/car.h"
#include "race/progress.h"
#include "race/racerecord.h"

PlayerSlot* CarFindPlayer(const Car* car)
{
    if (!CurrentRace || !car)
        return nullptr;
    for (int s = 0; s < CurrentRace->PlayerCount && s < MAX_PLAYERS; ++s) {
        if (CurrentRace->Slots[s].Car == car)
            return &CurrentRace->Slots[s];
    }
    return nullptr;
}

// The false-start check joins this once the start lights exist.
int CarStopCheck(Car* car)
{
    if (car->StopCheckCount < 100) {
        ++car->StopCheckCount;
        return 0;
    }
    float threshold = car->Stopped ? 1.0f : 0.6f;
    uint8_t atRest = car->Speed < threshold ? 1 : 0;
    if (atRest == car->Stopped)
        return 0;
    car->Stopped = atRest;
    if (atRest) {
        car->LastInputStep = car->StepCount;
        if (!car->PitHold)
            car->StopStep = car->StepCount;
        car->RestCount = 0;
        car->LastInputSum = CarInputSum(car);
    }
    return 1;
}
