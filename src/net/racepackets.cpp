#include "net/racepackets.h"

#include "physics/car.h"
#include "race/carhooks.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "race/wire.h"

namespace {

// The slot index of the packet's player when the race has started and the player has a car.
int TimedSlot(const uint8_t* packet)
{
    RaceRecord* race = CurrentRace;
    if (!race || race->StepCount < race->StartDelay * 100)
        return -1;
    const int s = FindSlotById(*race, packet[1]);
    return s >= 0 && race->Slots[s].Car ? s : -1;
}

int OthersMaxLaps(const RaceRecord& race, const Car* car)
{
    int most = 0;
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* other = race.Slots[i].Car;
        if (other && other != car && !other->ResultDone && other->LapsReported > most)
            most = other->LapsReported;
    }
    return most;
}

}  // namespace

void HandleSplitPacket(const uint8_t* p)
{
    const int s = TimedSlot(p);
    if (s < 0)
        return;
    Car* car = CurrentRace->Slots[s].Car;
    CarAdvanceState(car);
    if (car->IsRemote) {
        // The line the remote car expects next, so that its own lap line counts the lap.
        car->NextLine = p[2];
        car->LastTime = int32_t(GetLe32(p + 4) > uint32_t(NO_TIME) ? NO_TIME : GetLe32(p + 4));
        car->LastWasLap = 0;
        CarArmTimer(car);
    }
}

void HandleLapPacket(const uint8_t* p)
{
    const int s = TimedSlot(p);
    if (s < 0)
        return;
    RaceRecord& race = *CurrentRace;
    PlayerSlot& slot = race.Slots[s];
    Car* car = slot.Car;
    const int laps = GetLe16(p + 2);
    // Times beyond an hour are no time; clamped so that they stay positive in the car.
    const uint32_t lap = GetLe32(p + 4) > uint32_t(NO_TIME) ? NO_TIME : GetLe32(p + 4);
    const uint32_t total = GetLe32(p + 8) > 0x7fffffffu ? 0x7fffffffu : GetLe32(p + 8);

    if (SessionKind == SESSION_QUALIFY && lap < uint32_t(NO_TIME))
        ResultRecordAdd(race, slot, lap, 0, 0);
    if (car->BestLap < 0 || lap < uint32_t(car->BestLap))
        car->BestLap = int32_t(lap);
    car->TimeReported = int32_t(total);
    car->LapsReported = uint16_t(laps);
    if (car->IsRemote) {
        car->LastTime = int32_t(lap);
        car->LastWasLap = 1;
        CarArmTimer(car);
    }
    if (!RaceHasLaps() || car->ResultDone)
        return;
    if (LapsCheck(laps, total, OthersMaxLaps(race, car)) || race.ResultCount > 0) {
        car->Finished = 1;
        CarSetStatusFinished(car);
        PlayerFinished(race, s, total, laps);
    }
}
