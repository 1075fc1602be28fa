/*
 * Manages the lifetime of the race record each car points to through Race, and resets, checksums
 * and restores it. The writable RaceOf makes a missing record on demand, so reset, status clearing
 * and restore work on a car that has none. The const one only reads, so taking a checksum
 * allocates nothing.
 */
#include "race/carrace.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/checksum.h"
#include "physics/racehooks.h"

void CarRaceAttach(Car* car)
{
    // A second attach keeps the existing record, laps and penalties included.
    if (car->Race)
        return;
    car->Race = new CarRaceState;
    // A record made here goes with its car, whoever made the car.
    if (!CarRaceHooks.carGone)
        CarRaceHooks.carGone = CarRaceDetach;
}

void CarRaceDetach(Car* car)
{
    delete car->Race;
    // Nulling the pointer makes a repeated detach harmless and lets a later writable RaceOf start
    // a new record.
    car->Race = nullptr;
}

const CarRaceState& RaceOf(const Car& car)
{
    // One default record shared by all cars without their own; it is const because a write would
    // show up in each of them.
    static const CarRaceState fresh;
    return car.Race ? *car.Race : fresh;
}

void ResetCarRace(Car& car)
{
    CarRaceState& r = RaceOf(car);
    r.BestLap = -1;
    r.TelemetryState = 0;
    r.NextLine = 1;
    r.NextLineWord = 1;
    r.QualifyingTimed = 1;
    r.LastTime = r.PenaltyTime = r.LapStartStep = r.RaceStartStep = 0;
    r.LastWasLap = r.PitStops = r.PitStopDone = r.ResultDone = r.Finished = 0;
    r.LastResultStep = -1;
    r.PenaltyReason = r.StartPenaltyKind = r.PenaltyState = 0;
    r.LastControlObject = 255;
    r.NextControlObject = 0;
    r.RouteArmed = 0;
    r.PlayerMarker[0] = r.PlayerMarker[1] = 255;
    r.TimeReported = r.TotalTime = 0;
    r.LapsReported = r.LapsDone = 0;
    r.SinceStart = r.HotLapAtLine = r.LapDelta = 0;
    std::memset(r.SplitTimes, 0, sizeof r.SplitTimes);
    r.WrongWayCounter = 0;
    r.StartReported = 0;
    r.CameraByte = 3;
}

void ClearCarStatus(Car& car)
{
    CarRaceState& r = RaceOf(car);
    r.StatusCodePage = 0;
    std::memset(r.StatusText, 0, sizeof r.StatusText);
    std::memset(r.RaceCounters, 0, sizeof r.RaceCounters);
}

// Field order and widths are part of the result, so machines comparing checksums must feed them
// identically. The fields are those ApplyCarRaceState restores.
void CarRaceChecksum(const Car& car, uint32_t& crcRace)
{
    const CarRaceState& r = RaceOf(car);
    crcRace = CrcDword(crcRace, static_cast<uint32_t>(r.BestLap));
    crcRace = CrcDword(crcRace, static_cast<uint32_t>(r.TimeReported));
    crcRace = CrcWord(crcRace, r.LapsReported);
    crcRace = CrcByte(crcRace, r.PitStops);
    crcRace = CrcByte(crcRace, r.PenaltyState);
    crcRace = CrcByte(crcRace, r.PenaltyReason);
    crcRace = CrcByte(crcRace, r.PlayerMarker[0]);
    crcRace = CrcByte(crcRace, r.PlayerMarker[1]);
    crcRace = CrcByte(crcRace, r.ResultDone);
}

bool ApplyCarRaceState(Car& car, const uint8_t* record, int length, int startDelay)
{
    // Checked before anything is written, so a refused record leaves the car unchanged; bytes past
    // the 16th are ignored.
    if (!record || length < CAR_RACE_STATE_BYTES)
        return false;
    CarRaceState& r = RaceOf(car);
    r.ResultDone = record[0];
    r.PenaltyState = record[1];
    r.PenaltyReason = record[2];
    r.PitStops = record[3];
    r.LapsReported = GetLe16(record + 4);
    r.PlayerMarker[0] = record[6];
    r.PlayerMarker[1] = record[7];
    r.BestLap = GetLeI32(record + 8);
    r.TimeReported = GetLeI32(record + 12);
    // Seconds become 0.01 s steps: a reported time of 12000 with a delay of 3 gives 12300.
    r.LapStartStep = r.TimeReported + startDelay * 100;
    return true;
}
