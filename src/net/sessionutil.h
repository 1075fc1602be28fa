// Small shared operations of a session: the race length code, the refusals of actions that
// must wait, the skins that cars use but whose files are not here yet, and time splitting.
#pragma once

#include <cstdint>

#include "race/session.h"  // the laps codes and LapsCheck

// The kind of the in-race vote under way (1 end the race, 2 restart, 3 qualify), 0 none.
extern int InRaceVoteKind;
// A vote is under way or some connection has voted in the race.
bool VoteRunning();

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
