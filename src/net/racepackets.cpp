/*
 * Applies the timing, condition, added-time and reset packets of the race to the cars on this
 * machine. Apart from the car reset, which is passed on whole, the handlers find the player by the
 * id in byte 1 and do nothing when the race, the player or the car is not there. TimedSlot adds
 * the test that the start delay is over. A car driven here keeps its own last time, so the split
 * and lap handlers write that just for remote cars. HostCarResetRequest changes no car: it judges
 * a request on the host and queues the answer into the stream.
 */
#include "net/racepackets.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/synccheck.h"
#include "physics/car.h"
#include "physics/condition.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/carreset.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"

namespace {

// The slot index of the packet's player when the race has started and the player has a car.
int TimedSlot(const uint8_t* packet)
{
    RaceRecord* race = CurrentRace;
    // StartDelay is scaled by 100 to compare with steps: with a delay of 5, step 499 is refused
    // and step 500 accepted.
    if (!race || race->StepCount < race->StartDelay * 100)
        return -1;
    const int s = FindSlotById(*race, packet[1]);
    // A slot without a car gives -1 as well, so callers may use the slot's Car without testing it.
    return s >= 0 && race->Slots[s].Car ? s : -1;
}

// Cars that already have a result are left out; the answer is 0 when no other car remains.
int OthersMaxLaps(const RaceRecord& race, const Car* car)
{
    int most = 0;
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* other = race.Slots[i].Car;
        if (other && other != car && !RaceOf(other).ResultDone && RaceOf(other).LapsReported > most)
            most = RaceOf(other).LapsReported;
    }
    return most;
}

}  // namespace

void RequiredStopTooLate(const PlayerSlot& slot)
{
    // The split handler runs on every machine, so the IsRemote test leaves the penalty to the one
    // that drives the car. In a 10-lap race the test passes with LapsDone at 9, during the last
    // lap.
    const Car* car = slot.Car;
    if (!car || car->IsRemote || RaceOf(car).PitStopDone || !RaceRuleActive() ||
        !NoActionImminent() || int(RaceOf(car).LapsDone) != RaceLapCount() - 1)
        return;
    const uint8_t penalty =
        RaceOf(car).PenaltyState == PENALTY_NONE ? PENALTY_30_SECONDS : PENALTY_SG_ISSUED;
    const uint8_t p[4] = {PKT_PENALTY, slot.Join.PlayerId, penalty, PENREASON_STOP_LATE};
    QueueGamePacket(p, 4);
}

void HandleSplitPacket(const uint8_t* p)
{
    const int s = TimedSlot(p);
    if (s < 0)
        return;
    Car* car = CurrentRace->Slots[s].Car;
    CarAdvanceState(car);
    if (car->IsRemote) {
        // The line the remote car expects next, so that its own lap line counts the lap.
        RaceOf(car).NextLine = p[2];
        // The comparison is unsigned: 0xffffffff becomes NO_TIME, where a plain cast would store
        // -1.
        RaceOf(car).LastTime =
            int32_t(GetLe32(p + 4) > uint32_t(NO_TIME) ? NO_TIME : GetLe32(p + 4));
        RaceOf(car).LastWasLap = 0;
        CarArmTimer(car);
    }
    if (p[2] == FIRST_SPLIT_NUMBER)
        RequiredStopTooLate(CurrentRace->Slots[s]);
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
    // The cap is the largest int32_t, so the cast into TimeReported below cannot turn negative.
    const uint32_t total = GetLe32(p + 8) > 0x7fffffffu ? 0x7fffffffu : GetLe32(p + 8);

    if (SessionKind == SESSION_QUALIFY && lap < uint32_t(NO_TIME))
        ResultRecordAdd(race, slot, lap, 0, 0);
    // A negative BestLap means no lap yet, so the first lap sets it even when its time was clamped
    // to NO_TIME.
    if (RaceOf(car).BestLap < 0 || lap < uint32_t(RaceOf(car).BestLap))
        RaceOf(car).BestLap = int32_t(lap);
    RaceOf(car).TimeReported = int32_t(total);
    RaceOf(car).LapsReported = uint16_t(laps);
    if (car->IsRemote) {
        RaceOf(car).LastTime = int32_t(lap);
        RaceOf(car).LastWasLap = 1;
        CarArmTimer(car);
    }
    if (!RaceHasLaps() || RaceOf(car).ResultDone)
        return;
    // Once one result exists, any other car finishes at its next lap packet: with the winner of a
    // 10-lap race in, a car completing lap 8 is finished with 8 laps.
    if (LapsCheck(laps, total, OthersMaxLaps(race, car)) || race.ResultCount > 0) {
        RaceOf(car).Finished = 1;
        CarSetStatusFinished(car);
        PlayerFinished(race, s, total, laps);
    }
}

void HandleTimingStatePacket(const uint8_t* p)
{
    const int s = TimedSlot(p);
    if (s < 0)
        return;
    // Unlike the split and lap handlers, this one writes the whole timing without asking whether
    // the car is remote.
    Car* car = CurrentRace->Slots[s].Car;
    // The line index only picks a split slot, which clamps it; the times are kept below an
    // hour (the lap time) and positive (the step marks) like the timing packets' own.
    RaceOf(car).NextLine = p[2];
    RaceOf(car).LastWasLap = p[3] ? 1 : 0;
    RaceOf(car).LapsDone = uint16_t(GetLe16(p + 6));
    RaceOf(car).LastTime = int32_t(GetLe32(p + 8) > uint32_t(NO_TIME) ? NO_TIME : GetLe32(p + 8));
    RaceOf(car).LapStartStep = GetLeI32(p + 12) < 0 ? 0 : GetLeI32(p + 12);
    RaceOf(car).RaceStartStep = GetLeI32(p + 16) < 0 ? 0 : GetLeI32(p + 16);
    CarArmTimer(car);
}

void HandleConditionPacket(const uint8_t* p)
{
    PlayerSlot* slot = CurrentRace ? FindPlayerById(*CurrentRace, p[1]) : nullptr;
    if (slot && slot->Car && slot->Car->IsRemote)
        ApplyCarCondition(*slot->Car, p, CAR_CONDITION_BYTES);
}

void HandleTimeAddedPacket(const uint8_t* p)
{
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    // A false start is punished while TimedSlot would still refuse the packet. FindSlotById does
    // not look at the car, hence the null test after it.
    const int s = p[3] == PENALTY_REASON_FALSE_START ? FindSlotById(*race, p[1]) : TimedSlot(p);
    Car* car = s >= 0 ? race->Slots[s].Car : nullptr;
    if (!car)
        return;
    // Kept below ten hours so that any number of packets leaves the sum a time.
    const int32_t most = 3600000;
    // Byte 2 is in seconds and the sum in hundredths: 30 becomes 3000. The limit is compared
    // before adding, so a PenaltyTime above 3597000 then goes straight to 3600000.
    const int32_t add = int32_t(p[2]) * 100;
    RaceOf(car).PenaltyTime =
        RaceOf(car).PenaltyTime > most - add ? most : RaceOf(car).PenaltyTime + add;
}

void HandleCarResetPacket(const uint8_t* p)
{
    ApplyCarReset(p);
}

void HandleResetRefusedPacket(const uint8_t* p)
{
    PlayerSlot* slot = CurrentRace ? FindPlayerById(*CurrentRace, p[1]) : nullptr;
    if (slot && slot->Car && !slot->Car->IsRemote && !(slot->Join.Flags & PLAYER_IN_PITS))
        ShowCarWarning(p[2]);
}

int HostCarResetRequest(int conn, const uint8_t* p, int length)
{
    if (length != CAR_RESET_BYTES || p[0] != PKT_CAR_RESET || conn < 0 || conn >= MAX_CONNS)
        return 0;
    RaceRecord* race = CurrentRace;
    // A well-formed request that cannot be granted is dropped without an answer but still returns
    // 1, so the caller does not reject its sender.
    if (!IsHost || !race || !(RaceHostFlags & HOST_FLAG_CAR_RESET))
        return 1;
    const int s = FindSlotById(*race, p[1]);
    // A guest asks only for its own cars.
    if (s < 0 || !race->Slots[s].Car || (conn != 0 && race->Slots[s].Join.Conn != conn))
        return 1;
    uint8_t record[CAR_RESET_BYTES];
    std::memcpy(record, p, CAR_RESET_BYTES);
    // The check may move the spot, so it works on a copy, and the copy is what gets queued for all
    // machines.
    const int result = CarPathSpotCheck(record, &race->Slots[s]);
    if (result == SPOT_FREE) {
        QueueGamePacket(record, CAR_RESET_BYTES);
    } else if (result <= SPOT_YELLOW) {
        const uint8_t refusal[4] = {PKT_RESET_REFUSED, p[1], uint8_t(result), 0};
        QueueGamePacket(refusal, 4);
    } else {
        return 1;
    }
    SendGameBundle(0);
    return 1;
}
