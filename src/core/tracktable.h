// The seven track venues the program knows, compiled in: names, codes, configurations and
// weather choices. Every part that turns a track name into a venue reads this table.
#pragma once

#include <cstdint>

inline constexpr int TRACK_VENUE_COUNT = 7;

struct TrackVenue {
    const char* name;        // venue name as settings, packets and files store it
    const char* code;        // two letters, upper case
    uint8_t configCount;     // 1..12
    uint8_t weatherCount;    // 1..4
    uint8_t reversible[12];  // per configuration: 1 when it may be driven reversed
};

extern const TrackVenue TrackTable[TRACK_VENUE_COUNT];

// Row of the venue name, compared without regard to case; -1 when unknown.
int TrackIndex(const char* name);
