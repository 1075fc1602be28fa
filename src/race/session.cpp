/*
 * Holds the session's shared switches and answers its rules from them, the race length code and
 * the loaded world; the functions that read CurrentRace answer false or 0 without one.
 */
#include "race/session.h"

#include "race/racerecord.h"
#include "track/world.h"

int GameMode = GAME_MODE_NONE;
int SessionKind = SESSION_NONE;
uint32_t RaceHostFlags = 0;
int GridFromResults = 0;

namespace {

bool WorldHasTiming()
{
    return TrackWorld && TrackWorld->TimingPath;
}

}  // namespace

int LapCountFromCode(int code)
{
    if (code >= 1 && code <= 100)
        return code;
    if (code >= 101 && code <= 190)
        return code * 10 - 900;
    return 0;
}

int HoursFromCode(int code)
{
    return code >= 191 && code <= 238 ? code - 190 : 0;
}

int RaceLapCount()
{
    return CurrentRace ? LapCountFromCode(CurrentRace->LapsCode) : 0;
}

int RaceHourCount()
{
    return CurrentRace ? HoursFromCode(CurrentRace->LapsCode) : 0;
}

bool RaceHasLaps()
{
    return CurrentRace && SessionKind != SESSION_QUALIFY && CurrentRace->LapsCode != 0;
}

bool LapsCheck(int laps, uint32_t total, int othersMaxLaps)
{
    if (!CurrentRace)
        return false;
    // Codes up to 190 need an exact lap count. Above that, one hour is 360000 hundredths, so code
    // 192 asks for a total of at least 720000 and more laps than othersMaxLaps; a code above 238
    // gives 0 hours and never finishes.
    if (CurrentRace->LapsCode <= 190)
        return laps == RaceLapCount();
    const int hours = RaceHourCount();
    return hours > 0 && othersMaxLaps < laps && total >= uint32_t(hours) * 360000u;
}

bool RaceRuleActive()
{
    return CurrentRace && SessionKind == SESSION_RACE && WorldHasTiming() &&
           CurrentRace->LapsCode > 1 && (RaceHostFlags & RACE_FLAG_PIT_STOP_REQUIRED);
}

bool RaceTimedCheck()
{
    return CurrentRace && CurrentRace->QualMinutes != 0 && CurrentRace->LapsCode != 0 &&
           WorldHasTiming();
}
