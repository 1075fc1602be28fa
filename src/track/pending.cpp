// Stand-ins for services of the track world that is not built yet. Each does the least that
// lets its callers run, as if no world were loaded; the issues that build the track world
// replace this file.
#include "physics/physobj.h"
#include "track/cellgrid.h"
#include "track/layout.h"
#include "track/lightmap.h"
#include "track/modelobject.h"
#include "track/objectgrid.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/trees.h"
#include "track/world.h"

World* TrackWorld = nullptr;
int AutocrossActive = 0;

void AddObjectToCells(ModelObject*) {}
void RemoveObjectFromCells(ModelObject*) {}

// The loader's services that the world services call.
void WorldBindConfig(World&) {}
void WorldUpdateLights(World&) {}
void WorldResetLights(World&) {}
void SetWorldCheckpointCount(World&) {}
void WorldResetObjects(World&, int) {}
void ReadPathKnowledge(Path&) {}

int TestObjectsAt(const FxVector&, const FxVector&, ContactProbe& result)
{
    result.HitDepth = 0;
    return 0;
}
int32_t ObjectHeightAt(int32_t, int32_t, int32_t, int)
{
    return 0;
}

void BuildSwaySphere() {}
void BuildFlatLightMap() {}
void FreeWorldLightMaps() {}
void RestartPreload() {}

int WorldLoading()
{
    return 0;
}

void WorldReloadGraphics() {}

#include "track/entity.h"

// Entity classes not built yet: the factory refuses their records.
WorldEntity* NewObjectInstance(int32_t, int32_t, int32_t)
{
    return nullptr;
}
WorldEntity* NewTreeEntity(int32_t, int32_t, int32_t)
{
    return nullptr;
}
WorldEntity* NewClothFlag(int32_t, int32_t, int32_t)
{
    return nullptr;
}
