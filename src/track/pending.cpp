// Stand-ins for services of the track world that is not built yet. Each does the least that
// lets its callers run, as if no world were loaded; the issues that build the track world
// replace this file.
#include "track/cellgrid.h"
#include "track/layout.h"
#include "track/modelobject.h"
#include "track/world.h"

World* TrackWorld = nullptr;
int AutocrossActive = 0;

int WorldCellRange(int32_t, int32_t, int32_t, int&, int&, int&, int&) { return 0; }
void AddObjectToCells(ModelObject*) {}
void RemoveObjectFromCells(ModelObject*) {}
void BuildObjectPhysics(ModelObject*) {}
void FreeObjectPhysics(ModelObject*) {}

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

#include "track/material.h"

void SubstituteAdTexture(char*) {}
