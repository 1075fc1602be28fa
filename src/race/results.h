// Finishing, results and hot-lap validity: the hot-lap validity states (race/hotlap), the
// qualifying clock, race finishes and the best-time table (race/results).
#pragma once

#include <cstdint>

struct RaceRecord;
struct ResultEntry;

// The message colour of the winner's line (the text colour table's yellow, as action lines).
inline constexpr int MSG_COLOUR_WINNER = 3;

// Reasons for invalidating a hot lap.
enum HotLapReason {
    HLVC_GROUND = 0,
    HLVC_WALL = 1,
    HLVC_OBJECT = 2,
    HLVC_WRONG_WAY = 3,
    HLVC_SPEEDING = 4
};

// Marks the lap being driven (and, except for a wrong way, the next one) invalid.
void InvalidateHotLap(RaceRecord* record, int reason);
// At a lap line: the next lap's state becomes this lap's, and the next is not checked yet.
void StartNextLapHlvc(RaceRecord& record);
// At the last split before the line: the next lap starts valid when the car is on the road.
void SetNextLapHlvc(RaceRecord& record, int valid);
// The qualifying minutes of the record have run out since the start (0.01 s steps).
bool QualifyingTimeUp(const RaceRecord& record);

struct PlayerSlot;

// Fills a result entry from the slot: name and plate, the car's code and handicaps, the
// player's flags and grid position, and the given times (hundredths), flags and counts.
void ResultEntryFill(ResultEntry& entry, const PlayerSlot& slot, uint32_t total, uint32_t best,
                     int flags, int laps, int pitStops, int penaltySeconds);
// A race finish of slot index at race time (hundredths) after laps: penalties become time or
// disqualification, the entry goes into the table by laps and time, and the first finisher
// finishes every car that crossed its last line after it. Disarms the host's wrong-way kick;
// the results fall due 100 game ticks after the tick the finish runs in (ResultsDueTick).
void PlayerFinished(RaceRecord& record, int slotIndex, uint32_t raceTime, int laps);
// With a total given: total below the entry's; else best below the entry's best lap.
bool ResultBetter(uint32_t total, uint32_t best, const ResultEntry& entry);
// A best-time result (qualifying laps with total 0, autocross runs with time and penalty):
// one entry per name, the better time kept.
void ResultRecordAdd(RaceRecord& record, const PlayerSlot& slot, uint32_t best, uint32_t total,
                     int penaltySeconds);
void ResultInsert(RaceRecord& record, const PlayerSlot& slot, uint32_t best, uint32_t total,
                  int penaltySeconds);
// The text of a finishing position: "1st" .. "32nd", anything else "unclassified".
const char* PositionText(int position);
// Confirms the results that can no longer change and announces them; the others are shown as
// provisional once and keep ResultsPending set.
void AnnounceResults(RaceRecord& record);
// The finish message of slot (may be null) at entry index, the first time it is told or not;
// the winner's line is in the winner colour and ends a grid taken from qualifying results.
void AnnounceFinish(RaceRecord& record, PlayerSlot* slot, int index, bool first);
// Host, not in qualifying or autocross: takes out of the race (race action 9, value 1) the
// first car with no result that has stood still for 8 s and cannot beat an unconfirmed entry.
void RaceFinishCheck(RaceRecord& record);
// Some entry is not confirmed yet: the results are announced 100 ticks from now (the race's
// step counter), so that a change of the field (a car taken out) is waited for.
void ResultsChanged(RaceRecord& record);
