// Small shared operations of a session: the race length code, the refusals of actions that
// must wait, the skins that cars use but whose files are not here yet, and time splitting.
#pragma once

#include <cstdint>

// 1..100 laps; 101..190 code x 10 - 900 laps; else 0.
int LapCountFromCode(int code);
// 191..238 code - 190 hours; else 0.
int HoursFromCode(int code);
// The same for the race record's code; 0 without a race record.
int RaceLapCount();
int RaceHourCount();
// A race record exists, the session is not qualifying and the code is not 0.
bool RaceHasLaps();
// Whether a car that has done laps in total hundredths has finished: a laps race when its laps
// reach the count; an hours race when the hours have passed and no other running car has done
// as many laps (othersMaxLaps: the most laps of another unfinished car).
bool LapsCheck(int laps, uint32_t total, int othersMaxLaps);

// Marks that make actions wait.
extern int GuestConnecting;
extern int TrackChanging;

// Refusal texts; those with a connection print only for conn -1 or the local connection.
void RefuseQualify(const char* text);
void RefuseGuestConnecting(const char* action, int conn);
void RefuseTrackChange(const char* action, int conn);
void RefuseCarOnTrack(const char* action, int conn);
// 1 when the action must wait (and says why), else 0.
int ShowActionRefusal(const char* action);
int ShowActionRefusal2(const char* action);

// Hundredths as hours, minutes, seconds, hundredths and a 0.
void TimeToHmsc(uint32_t time, uint8_t out[5]);
// At most 360000 hundredths as minutes, seconds, hundredths and a 0.
void TimeToMinSecHund(uint32_t time, uint8_t out[4]);

inline constexpr int AWAITED_SKINS = 64;
inline constexpr int AWAITED_NAME = 20;

struct AwaitedSkins {
    char Names[AWAITED_SKINS][AWAITED_NAME];
    uint8_t Marks[AWAITED_SKINS];
    int Count;    // entries in the table
    int Missing;  // entries whose file is still missing after the last refresh
};
extern AwaitedSkins SkinsAwaited;

// Adds "prefix_name" (or name alone for a null prefix) unless the table is full, the name
// already listed (no case), or the name is not a safe skin name.
void AddSkinName(const char* prefix, const char* name);
void SkinsInUseClearMarks();
// Removes every entry whose file is now present (the table closes up) and counts the rest.
void SkinsInUseRefresh(bool (*present)(const char* name));
