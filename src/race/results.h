// Finishing, results and hot-lap validity.
//
// Declared so far: what the physics step calls.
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
