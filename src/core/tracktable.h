// The seven track venues the program knows, compiled in: names, codes, configurations and
// weather choices. Every part that turns a track name into a venue reads this table.
#pragma once

#include <cstdint>

inline constexpr int TRACK_VENUE_COUNT = 7;
inline constexpr int TRACK_MAX_CONFIGS = 12;
inline constexpr int TRACK_MAX_WEATHER = 4;

struct TrackVenue {
    const char* name;      // venue name as settings, packets and files store it (<= 31 chars)
    const char* code;      // two letters, upper case
    uint8_t configCount;   // 1..12
    uint8_t weatherCount;  // 1..4
    uint8_t resultsFlag;   // 1: an online host reports this venue's lap results
    const char* configNames[TRACK_MAX_CONFIGS];
    uint8_t hasMap[TRACK_MAX_CONFIGS];       // per configuration: a map path file exists
    uint8_t reversible[TRACK_MAX_CONFIGS];   // per configuration: may be driven reversed
    uint8_t weatherTime[TRACK_MAX_WEATHER];  // time of day 0..7 (Dawn .. Night)
    uint8_t weatherSky[TRACK_MAX_WEATHER];   // 0 clear, 1 cloudy, 2 overcast
};

extern const TrackVenue TrackTable[TRACK_VENUE_COUNT];

// Row of the venue name, compared without regard to case; -1 when unknown.
int TrackIndex(const char* name);
// The same row; flag receives its results flag (0 for an unknown name).
int TrackIndexWithFlag(const char* name, int* flag);
// Whether the venue of row venue has configuration config (from 1) and, with reversed 1, may
// drive it reversed (reversed 0 or 1; anything else is refused).
bool TrackLayoutValid(int venue, int config, int reversed);

// The session's chosen track: venue name ("Map Name "), configuration 1..12 ("Config ") and
// whether it is driven reversed ("Flip ").
extern char TrackMapName[32];
extern int TrackConfig;
extern int TrackReversed;
