// The host's session settings and the current track's code text that the status files and
// the session list show.
#include "net/hostsetup.h"

#include <cctype>
#include <cstdio>

#include "core/session.h"
#include "core/tracktable.h"

int HostQualMinutes = 0;
int HostLapsCode = 5;
int HostWind = 0;
int HostRestartMin = 60;
int HostRestartEnd = 30;
uint32_t HostCarsAllowed = 0xFFFFF;
uint32_t AllowedCars = 0xFFFFF;
char HostTracksFile[32];
char OnlinePassword[24];

void DefaultTrack()
{
    std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[0].name);
    TrackConfig = 1;
    TrackReversed = 0;
}

// A venue the table does not know shows as "??".
void TrackCodeText(char* out)
{
    int venue = TrackIndex(TrackMapName);
    const char* code = venue >= 0 ? TrackTable[venue].code : "??";
    std::snprintf(out, 8, "%c%c%d%s", std::toupper((unsigned char)code[0]),
                  std::toupper((unsigned char)code[1]), TrackConfig % 100,
                  TrackReversed ? "R" : "");
}
