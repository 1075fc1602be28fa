// The chosen track and the look-up of venues by name.
#include "screens/tracktable.h"

#include "core/strings.h"

char TrackMapName[32] = "";
int TrackConfig = 1;
int TrackReversed = 0;

int TrackIndex(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < TRACK_VENUE_COUNT; i++)
        if (EqualNoCase(TrackTable[i].name, name))
            return i;
    return -1;
}
