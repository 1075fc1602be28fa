/*
 * Fills the one shared world record for a named venue, either to the end in a single call or over
 * later frames. Both ways initialise the record on first use and pass the loader the same
 * arguments. A venue that the track table does not know still reaches the loader, with an empty
 * code.
 */
#include "app/worldrun.h"

#include "core/session.h"
#include "core/tracktable.h"
#include "track/world.h"
#include "track/worldload.h"

World ProgramWorld;

int LoadWorldNow(const char* trackName, int config, int reversed, int lightScheme)
{
    int venue = TrackIndex(trackName);
    const char* code = venue >= 0 ? TrackTable[venue].code : "";
    if (!ProgramWorld.Entities)
        WorldInit(ProgramWorld);
    int saved = WorldLoadBudgetMs;
    WorldLoadBudgetMs = 100;
    int loaded = WorldLoadAll(ProgramWorld, trackName, code, GraphicsWanted, 1, config, reversed,
                              lightScheme);
    // The budget is shared by all loads, so a later load over frames must find its old value.
    WorldLoadBudgetMs = saved;
    return loaded;
}

int StartWorldLoad(const char* trackName, int config, int reversed, int lightScheme)
{
    int venue = TrackIndex(trackName);
    const char* code = venue >= 0 ? TrackTable[venue].code : "";
    if (!ProgramWorld.Entities)
        WorldInit(ProgramWorld);
    return WorldLoadStart(ProgramWorld, trackName, code, GraphicsWanted, 1, config, reversed,
                          lightScheme);
}

void FreeProgramWorld()
{
    if (ProgramWorld.Entities)
        WorldFree(ProgramWorld);
}
