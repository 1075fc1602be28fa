// Hot-lap validity: the state of the lap being driven and of the next one, and what makes
// them invalid.
#include <cstdio>

#include "core/messages.h"
#include "race/racerecord.h"
#include "race/results.h"

namespace {

const char* const kReasons[] = {"ground", "wall", "object", "wrong way", "speeding"};

bool Spoil(int32_t& state)
{
    if (state != HLVC_VALID)
        return false;
    state = HLVC_INVALID;
    return true;
}

}  // namespace

void InvalidateHotLap(RaceRecord* record, int reason)
{
    if (!record || reason < HLVC_GROUND || reason > HLVC_SPEEDING)
        return;
    bool changed = Spoil(record->HlvcThisLap);
    // Driving the wrong way spoils only the lap it happens in.
    if (reason != HLVC_WRONG_WAY)
        changed = Spoil(record->HlvcNextLap) || changed;
    if (!changed)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Hot lap invalid (%s)", kReasons[reason]);
    AddMessage(text, MSG_COLOUR_NORMAL);
}

void StartNextLapHlvc(RaceRecord& record)
{
    record.HlvcThisLap = record.HlvcNextLap;
    record.HlvcNextLap = HLVC_NOT_CHECKED;
}

void SetNextLapHlvc(RaceRecord& record, int valid)
{
    record.HlvcNextLap = valid ? HLVC_VALID : HLVC_INVALID;
}

bool QualifyingTimeUp(const RaceRecord& record)
{
    return int64_t(record.StepCount) - int64_t(record.StartDelay) * 100 >
           int64_t(record.QualMinutes) * 6000;
}
