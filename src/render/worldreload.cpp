#include "render/worldreload.h"

#include "core/session.h"
#include "render/device.h"
#include "render/sky.h"
#include "render/worldmerge.h"
#include "track/material.h"
#include "track/objectdef.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"

void FreeWorldRenderTables()
{
    if (World* w = TrackWorld) {
        FreeWorldMeshes(*w);
        FreeEntityMeshes();
        if (w->ObjectDefs)
            for (int i = 0; i < w->ObjectDefCount; i++)
                FreeModelInstanceBody(w->ObjectDefs[i]);
    }
    ResetMergeMaterials();
    FreeRenderTables(1);
}

void ReloadWorldRenderData()
{
    SkyReset();
    World* w = TrackWorld;
    if (!w || !GraphicsWanted || w->LoadFailed || WorldIsLoading(*w))
        return;
    RebindEnvMaterials();
    // The world materials' render materials went with the tables: bind them again before
    // anything is built from them.
    PrepareAllMaterials(w->Materials);
    // The rebuild's first step applies the scheme, building its light maps (argument 1).
    if (w->LoaderState != 16)
        StartWorldRebuild(*w, 1);
    while (w->LoaderState == 16 && !WorldLoadStep(*w)) {
    }
}
