// Session state that other subsystems read, and the session's rule switches.
#pragma once

#include <cstdint>

enum GameModeValue {
    GAME_MODE_CREDITS = 0,
    GAME_MODE_NONE = 1,
    GAME_MODE_LIVE = 2,
    GAME_MODE_REPLAY = 3
};

// 0 the credits run, 1 no session, 2 a live session, 3 a single-player replay plays.
extern int GameMode;

enum SessionKindValue { SESSION_NONE = 0, SESSION_RACE = 1, SESSION_QUALIFY = 2 };

// Whether the running session is a race or qualifying (practice is a race of laps code 0).
extern int SessionKind;

// The host's race option bits as the session runs them (set by the network session).
enum : uint32_t { RACE_FLAG_PIT_STOP_REQUIRED = 0x40 };
extern uint32_t RaceHostFlags;

// A qualifying session started: the host's next start order follows its results. Set by the
// race start, cleared when a race is won.
extern int GridFromResults;

// A race with a lap count above 1 on a world with timing, and the host requires a pit stop.
bool RaceRuleActive();
// The session starts with qualifying: the record's qualifying minutes and laps code are both
// set and the world has timing.
bool RaceTimedCheck();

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
