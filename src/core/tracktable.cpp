// The venue table and its look-up by name.
#include "core/tracktable.h"

#include "core/strings.h"

// Placeholder venues: codes as the program knows them, names and configuration counts until
// the venues are built.
const TrackVenue TrackTable[TRACK_VENUE_COUNT] = {
    {"TRACK A", "TA", 4, 4, {1, 1, 1, 0}},       {"TRACK B", "TB", 3, 4, {1, 1, 0}},
    {"TRACK C", "TC", 3, 4, {1, 1, 1}},          {"TRACK D", "TD", 7, 4, {}},
    {"TRACK E", "TE", 6, 4, {1, 1, 1, 1, 0, 0}}, {"TRACK F", "TF", 3, 4, {1, 1, 1}},
    {"TRACK G", "TG", 6, 4, {0, 0, 1, 1, 1, 1}},
};

int TrackIndex(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < TRACK_VENUE_COUNT; i++)
        if (EqualNoCase(TrackTable[i].name, name))
            return i;
    return -1;
}
