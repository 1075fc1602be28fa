// The venue table and its look-up by name. The worlds, lighting and map path files of these
// venues are written by tools/zyndata from the descriptions in tools/zyndata/venues/; the
// configuration numbers, reversible flags and weather choices here must agree with them.
#include "core/tracktable.h"

#include "core/strings.h"

// Turns a venue name into a row number and answers questions about that row. A caller gets the row
// from TrackIndex or TrackIndexWithFlag and can hand it to TrackLayoutValid, which refuses the -1
// of an unknown name. Rows list fewer entries than the arrays hold and the rest are zero or null,
// so Fennick Flats has no map and nothing reversible.
const TrackVenue TrackTable[TRACK_VENUE_COUNT] = {
    {"Harrowfield",
     "TA",
     4,
     4,
     1,
     {"Grand Prix", "National", "Club", "Sprint"},
     {1, 1, 1, 1},
     {1, 1, 1, 0},
     {3, 2, 5, 3},
     {0, 1, 0, 2}},
    {"Kestle Park",
     "TB",
     3,
     3,
     1,
     {"Club", "Short", "Long"},
     {1, 1, 1},
     {1, 1, 0},
     {3, 6, 2},
     {0, 0, 1}},
    {"Brayford Oval",
     "TC",
     3,
     2,
     1,
     {"Oval", "Road Course", "Short Oval"},
     {1, 1, 1},
     {1, 1, 1},
     {3, 7},
     {0, 0}},
    {"Fennick Flats",
     "TD",
     3,
     2,
     0,
     {"Open Area", "Skid Pad", "Long Straight"},
     {},
     {},
     {3, 4},
     {0, 1}},
    {"Oxley Bridge",
     "TE",
     3,
     3,
     1,
     {"Rallycross", "Long Rallycross", "Tarmac"},
     {1, 1, 1},
     {1, 1, 0},
     {3, 2, 4},
     {1, 2, 0}},
    {"Milbrook",
     "TF",
     3,
     3,
     1,
     {"Grand Prix", "Short", "Loop"},
     {1, 1, 1},
     {1, 1, 1},
     {3, 1, 5},
     {0, 0, 1}},
    {"Saltmarsh Ring",
     "TG",
     4,
     4,
     1,
     {"Test Loop", "Inner", "National", "International"},
     {1, 1, 1, 1},
     {0, 0, 1, 1},
     {3, 0, 4, 3},
     {0, 0, 1, 2}},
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

int TrackIndexWithFlag(const char* name, int* flag)
{
    int i = TrackIndex(name);
    // A null flag is allowed. An unknown name still stores 0, since row -1 must not index the
    // table.
    if (flag)
        *flag = i >= 0 ? TrackTable[i].resultsFlag : 0;
    return i;
}

bool TrackLayoutValid(int venue, int config, int reversed)
{
    if (venue < 0 || venue >= TRACK_VENUE_COUNT)
        return false;
    const TrackVenue& v = TrackTable[venue];
    if (config < 1 || config > v.configCount || reversed < 0 || reversed > 1)
        return false;
    // Configurations count from 1, the array from 0: row 0 with configuration 4 reads
    // reversible[3], which is 0, so Harrowfield's Sprint is accepted forwards and refused
    // reversed.
    return !reversed || v.reversible[config - 1];
}

char TrackMapName[32] = "";
int TrackConfig = 1;
int TrackReversed = 0;
