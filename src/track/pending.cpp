// Stand-ins for services of the track world that are not built yet. Each does the least that
// lets its callers run; the issue that builds the track world replaces this file.
#include "track/lightmap.h"
#include "track/trees.h"
#include "track/world.h"

void BuildSwaySphere() {}
void BuildFlatLightMap() {}
void FreeWorldLightMaps() {}
void RestartPreload() {}

int WorldLoading()
{
    return 0;
}

void WorldReloadGraphics() {}
