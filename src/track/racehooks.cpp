// The AI's path knowledge belongs to the race logic; the loader reaches it through the race's
// table and leaves the path alone without one.
#include "track/services.h"
#include "track/worldload.h"

void ReadPathKnowledge(Path& path)
{
    if (WorldRaceHooks.ReadPathKnowledge)
        WorldRaceHooks.ReadPathKnowledge(path);
}
