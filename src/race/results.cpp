// Race finishes and the best-time table.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "core/messages.h"
#include "core/strings.h"
#include "physics/car.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/joinrecord.h"
#include "race/packetqueue.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "track/layout.h"

namespace {

bool Disqualified(const ResultEntry& e)
{
    return (e.ResultFlags & RESULT_ANY_DQ) != 0;
}

// Opens a place at index (entries from there move down; the last one is lost when full).
void OpenPlace(RaceRecord& record, int index)
{
    // When the table is full the shift starts at the last place, so the entry there is
    // overwritten. The copy runs from the bottom up because each entry has to be read before it is
    // overwritten. ResultCount stays as it was: the caller fills the opened place and then counts
    // it.
    const int last = record.ResultCount < MAX_PLAYERS ? record.ResultCount : MAX_PLAYERS - 1;
    for (int i = last; i > index; --i)
        record.Results[i] = record.Results[i - 1];
}

void RemoveEntry(RaceRecord& record, int index)
{
    for (int i = index; i + 1 < record.ResultCount; ++i)
        record.Results[i] = record.Results[i + 1];
    --record.ResultCount;
    record.Results[record.ResultCount] = ResultEntry{};
}

// The 32 name and plate bytes compared without case.
bool SameNameAndPlate(const char* a, const char* b)
{
    // All 32 bytes count, also those after a terminating zero, so two equal names match only when
    // their padding is equal too.
    for (int i = 0; i < 32; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

}  // namespace

void ResultEntryFill(ResultEntry& e, const PlayerSlot& slot, uint32_t total, uint32_t best,
                     int flags, int laps, int pitStops, int penaltySeconds)
{
    // The reset comes first because the car code, handicap mass and intake are set only under a
    // condition: with an unknown car name or no car they stay at the defaults of ResultEntry.
    e = ResultEntry{};
    std::memcpy(e.NameAndPlate, slot.Join.Name, 24);
    std::memcpy(e.NameAndPlate + 24, slot.Join.Plate, 8);
    if (const char* code = CarCodeByName(slot.Look.CarName))
        CopyTextField(e.CarCode, code, 4);
    if (slot.Car) {
        e.AddedMass = slot.Car->HandicapMass;
        e.IntakeRestriction = slot.Car->HandicapIntake;
    }
    e.LapsDone = uint16_t(laps < 0 ? 0 : laps > 65535 ? 65535 : laps);
    e.Flags = slot.Join.Flags;
    e.ResultFlags = uint8_t(flags);
    e.PitStops = uint8_t(pitStops < 0 ? 0 : pitStops > 255 ? 255 : pitStops);
    e.PenaltySeconds = uint16_t(penaltySeconds < 0 ? 0 : penaltySeconds);
    e.TotalTime = total;
    e.BestLap = best;
    e.PlayerId = slot.Join.PlayerId;
    // Grid places count from 1 here, so GridIndex 0 is stored as 1 and 0 is left to mean no grid
    // place.
    e.GridPosition = slot.Join.NoGridPlace ? 0 : uint8_t(slot.Join.GridIndex + 1);
}

// Turns the car's penalty state into a flag or extra time, finds its place and fills the entry
// there. The first entry of the table also finishes other cars by calling this function again;
// those calls see a count above 1 and return before that loop, so the recursion is one level deep.
void PlayerFinished(RaceRecord& record, int s, uint32_t raceTime, int laps)
{
    if (record.ResultCount >= MAX_PLAYERS || s < 0 || s >= record.PlayerCount || s >= MAX_PLAYERS)
        return;
    PlayerSlot& slot = record.Slots[s];
    Car* car = slot.Car;
    if (!car)
        return;
    // Once a car has finished nobody is kicked for driving the wrong way any more: the
    // finishers turn round and drive back to the pits.
    AutoKickArmed = 0;
    int flags = 0, penalty = 0;
    switch (RaceOf(car).PenaltyState) {
    case 1:
    case 2: flags = RESULT_DQ_DRIVE_THROUGH; break;
    case 3:
    case 4: flags = RESULT_DQ_STOP_GO; break;
    case 5:
        flags = RESULT_PLUS_30;
        penalty = 30;
        break;
    case 6:
        flags = RESULT_PLUS_45;
        penalty = 45;
        break;
    default: break;
    }
    // A missing pit stop is looked at only when no penalty has disqualified the car, so the entry
    // carries a single reason for disqualification.
    if (!(flags & RESULT_ANY_DQ) && RaceRuleActive() && !RaceOf(car).PitStopDone)
        flags |= RESULT_DQ_PIT_STOP;
    if (flags & RESULT_ANY_DQ)
        CarSetStatusDisq(car);
    const uint32_t total = raceTime + uint32_t(penalty) * 100u;

    int place = record.ResultCount;
    // A disqualified car goes to the end of the table. A classified one goes in front of the first
    // entry that is disqualified, has fewer laps, or has a longer time on equal laps. With entries
    // of 10 laps in 59000, 10 laps in 61000 and 9 laps in 58000, a car with 10 laps in 60000 gets
    // index 1. On an equal time it stays behind the entry already there.
    if (!(flags & RESULT_ANY_DQ)) {
        for (int j = 0; j < record.ResultCount; ++j) {
            const ResultEntry& e = record.Results[j];
            if (Disqualified(e) || e.LapsDone < laps ||
                (e.LapsDone == laps && e.TotalTime > total)) {
                place = j;
                break;
            }
        }
    }
    OpenPlace(record, place);
    RaceOf(car).ResultDone = 1;
    const uint32_t best = RaceOf(car).BestLap < 0 ? 0 : uint32_t(RaceOf(car).BestLap);
    ResultEntryFill(record.Results[place], slot, total, best, flags, laps, RaceOf(car).PitStops,
                    penalty);
    // A game tick, as the tick execution compares it: the step count runs from the race start
    // and a restart sets it back, while the ticks run on from the session's first.
    record.ResultsDueTick = RaceRunningTick() + 100u;
    ++record.ResultCount;

    if (record.ResultCount != 1)
        return;
    // The first finisher: a car that crossed its last line after the winner finishes with
    // that crossing.
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        Car* other = record.Slots[i].Car;
        if (i == s || !other || RaceOf(other).ResultDone ||
            uint32_t(RaceOf(other).TimeReported) <= raceTime)
            continue;
        // The finished status is set before the call, because the call may replace it with the
        // disqualified one.
        RaceOf(other).QualifyingTimed = 1;
        CarSetStatusFinished(other);
        PlayerFinished(record, i, uint32_t(RaceOf(other).TimeReported), RaceOf(other).LapsReported);
    }
}

// A tie counts as not better: a repeated time leaves the player's entry as it is, and among
// players the one who set the time first stays ahead.
bool ResultBetter(uint32_t total, uint32_t best, const ResultEntry& entry)
{
    return total ? total < entry.TotalTime : best < entry.BestLap;
}

void ResultInsert(RaceRecord& record, const PlayerSlot& slot, uint32_t best, uint32_t total,
                  int penaltySeconds)
{
    if (record.ResultCount >= MAX_PLAYERS)
        return;
    int place = record.ResultCount;
    // Entries are held in rising order of time, so the first one the new time beats marks the
    // place; when it beats none it goes to the end.
    for (int i = 0; i < record.ResultCount; ++i)
        if (ResultBetter(total, best, record.Results[i])) {
            place = i;
            break;
        }
    OpenPlace(record, place);
    const int laps = slot.Car ? RaceOf(slot.Car).LapsReported : 0;
    const int stops = slot.Car ? RaceOf(slot.Car).PitStops : 0;
    ResultEntryFill(record.Results[place], slot, total, best, 0, laps, stops, penaltySeconds);
    ++record.ResultCount;
}

void ResultRecordAdd(RaceRecord& record, const PlayerSlot& slot, uint32_t best, uint32_t total,
                     int penaltySeconds)
{
    if (!slot.Car)
        return;
    char name[32];
    std::memcpy(name, slot.Join.Name, 24);
    std::memcpy(name + 24, slot.Join.Plate, 8);
    for (int i = 0; i < record.ResultCount; ++i) {
        if (!SameNameAndPlate(record.Results[i].NameAndPlate, name))
            continue;
        if (!ResultBetter(total, best, record.Results[i]))
            return;
        // The old entry has to go before the new one is placed: this keeps one entry per player
        // and makes room in a full table, where ResultInsert would otherwise return without
        // adding.
        RemoveEntry(record, i);
        ResultInsert(record, slot, best, total, penaltySeconds);
        RaceOf(slot.Car).LastResultStep = slot.Car->StepCount;
        return;
    }
    if (record.ResultCount >= MAX_PLAYERS) {
        // A full table takes a new player only when the time beats the last entry, which is then
        // dropped so that ResultInsert finds a free place.
        if (!ResultBetter(total, best, record.Results[MAX_PLAYERS - 1]))
            return;
        --record.ResultCount;
        record.Results[MAX_PLAYERS - 1] = ResultEntry{};
    }
    ResultInsert(record, slot, best, total, penaltySeconds);
    // The displays show the table for a while after a new time went in.
    RaceOf(slot.Car).LastResultStep = slot.Car->StepCount;
}

namespace {

const char* const kPositions[MAX_PLAYERS] = {
    "1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",  "9th",  "10th", "11th",
    "12th", "13th", "14th", "15th", "16th", "17th", "18th", "19th", "20th", "21st", "22nd",
    "23rd", "24th", "25th", "26th", "27th", "28th", "29th", "30th", "31st", "32nd",
};

void Say(const char* format, const char* name, const char* extra = nullptr,
         int colour = MSG_COLOUR_NORMAL)
{
    char text[128];
    if (extra)
        std::snprintf(text, sizeof text, format, name, extra);
    else
        std::snprintf(text, sizeof text, format, name);
    AddMessage(text, colour);
}

void SayLaps(const char* name, int behind)
{
    char text[128];
    if (behind == 0)
        std::snprintf(text, sizeof text, "%s^8 finished", name);
    else if (behind == 1)
        std::snprintf(text, sizeof text, "%s^8 finished 1 lap behind", name);
    else
        std::snprintf(text, sizeof text, "%s^8 finished %d laps behind", name, behind);
    AddMessage(text, MSG_COLOUR_NORMAL);
}

// The entry's name (the first 24 bytes of its name and plate) as a terminated text.
void EntryName(const ResultEntry& e, char out[24])
{
    std::memcpy(out, e.NameAndPlate, 23);
    out[23] = 0;
}

bool TimedSession()
{
    // An autocross counts as timed whatever SessionKind says; in a timed session AnnounceResults
    // confirms entries at once and RaceFinishCheck does nothing.
    return SessionKind == SESSION_QUALIFY || AutocrossActive;
}

}  // namespace

const char* PositionText(int position)
{
    return position >= 1 && position <= MAX_PLAYERS ? kPositions[position - 1] : "unclassified";
}

void AnnounceFinish(RaceRecord& record, PlayerSlot* slot, int index, bool first)
{
    char name[24];
    EntryName(record.Results[index], name);
    if (record.PlayerCount <= 1)
        Say("%s^8 finished", name);
    else if (index > 0)
        Say(first ? "%s^8 finished %s" : "%s^8's final position is %s", name,
            PositionText(index + 1));
    else {
        Say("%s^8 won the race", name, nullptr, MSG_COLOUR_WINNER);
        // The next start order is the host's own again, not the qualifying results.
        GridFromResults = 0;
    }
    if (slot && slot->Car && record.PlayerCount > 1) {
        Car* car = slot->Car;
        std::snprintf(RaceOf(car).StatusText, sizeof(CarRaceState::StatusText), "%s",
                      index == 0 ? "WINNER" : PositionText(index + 1));
        RaceOf(car).StatusCodePage = 0;
    }
}

void AnnounceResults(RaceRecord& record)
{
    record.ResultsDueTick = 0;
    record.ResultsPending = 0;
    const int count = record.ResultCount < MAX_PLAYERS ? record.ResultCount : MAX_PLAYERS;
    for (int i = 0; i < count; ++i) {
        ResultEntry& e = record.Results[i];
        if (e.ResultFlags & RESULT_CONFIRMED)
            continue;
        char name[24];
        EntryName(e, name);
        bool final = true;
        if (!TimedSession() && !Disqualified(e)) {
            // An entry stays open while a running car could still get ahead of it: one that has
            // reported at least as many laps or, if the entry has a time penalty, one lap fewer.
            // With 10 laps and 30 s added, a car on 9 laps may still finish its tenth inside those
            // 30 s, while a car on 8 no longer matters.
            for (int s = 0; s < record.PlayerCount && s < MAX_PLAYERS; ++s) {
                const Car* car = record.Slots[s].Car;
                if (!car || RaceOf(car).ResultDone)
                    continue;
                const bool timePenalty = (e.ResultFlags & (RESULT_PLUS_30 | RESULT_PLUS_45)) != 0;
                if (RaceOf(car).LapsReported >= e.LapsDone ||
                    (timePenalty && RaceOf(car).LapsReported + 1 == e.LapsDone)) {
                    final = false;
                    break;
                }
            }
        }
        if (!final) {
            record.ResultsPending = 1;
            // The provisional mark keeps a repeated call from announcing the same entry again.
            if (e.ResultFlags & RESULT_PROVISIONAL)
                continue;
            e.ResultFlags |= RESULT_PROVISIONAL;
            if (Disqualified(e))
                Say("%s^8 is disqualified", name);
            else
                SayLaps(name, record.Results[0].LapsDone - e.LapsDone);
            continue;
        }
        // Tells whether the entry is announced for the first time: after a provisional message the
        // final one is worded as a final position, and a disqualification is not repeated.
        bool first = true;
        if (e.ResultFlags & RESULT_PROVISIONAL) {
            e.ResultFlags &= uint8_t(~RESULT_PROVISIONAL);
            first = false;
        }
        e.ResultFlags |= RESULT_CONFIRMED;
        PlayerSlot* slot = FindResultPlayer(record, name);
        if (Disqualified(e)) {
            if (first)
                Say("%s^8 is disqualified", name);
        } else {
            AnnounceFinish(record, slot, i, first);
        }
    }
}

void RaceFinishCheck(RaceRecord& record)
{
    if (TimedSession())
        return;
    for (int i = 0; i < record.ResultCount && i < MAX_PLAYERS; ++i) {
        const ResultEntry& e = record.Results[i];
        if ((e.ResultFlags & RESULT_CONFIRMED) || Disqualified(e))
            continue;
        for (int s = 0; s < record.PlayerCount && s < MAX_PLAYERS; ++s) {
            Car* car = record.Slots[s].Car;
            // Passes over cars that are finished, moving, ahead on laps, stopped for 800 steps or
            // less, or local and held in the pits.
            if (!car || RaceOf(car).ResultDone || !car->Stopped ||
                RaceOf(car).LapsReported > e.LapsDone || car->StopStep + 800 >= car->StepCount ||
                (!car->IsRemote && car->PitHold))
                continue;
            // One car per call: taking it out changes the field, so the next check starts from the
            // new state.
            SendCarEvent(car, 1);
            return;
        }
    }
}

void ResultsChanged(RaceRecord& record)
{
    const int count = record.ResultCount < MAX_PLAYERS ? record.ResultCount : MAX_PLAYERS;
    for (int i = 0; i < count; ++i)
        if (!(record.Results[i].ResultFlags & RESULT_CONFIRMED)) {
            record.ResultsDueTick = RaceRunningTick() + 100u;
            return;
        }
}
