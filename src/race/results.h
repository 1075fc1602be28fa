// Finishing, results and hot-lap validity.
//
// Declared so far: the hot-lap validity states and the qualifying clock.
#pragma once

struct RaceRecord;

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
