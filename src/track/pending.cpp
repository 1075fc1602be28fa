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
#include "track/world.h"

int AutocrossActive = 0;

int FollowerNode(const PathFollower*)
{
    return -1;
}
int FollowerOffPath(const PathFollower*, const FxVector&, float)
{
    return 0;
}
void FollowerReset(PathFollower*) {}
void FollowerFind(PathFollower*, const FxVector&, int) {}
int PitSpeedLimit()
{
    return 0;
}
void ReadStartObjects() {}
void ReloadStartObjects(int) {}
void BindEnvMaterials() {}
void ApplyLightScheme(int) {}
void SetStartLight(int, int) {}
void PathSetup(Path&) {}
void ReadPathKnowledge(Path&) {}
void StartLightsGreen(Car*)
{
    if (TrackWorld)
        TrackWorld->StartLightState = 4;
}

#include "track/entity.h"

// Entity classes not built yet: the factory refuses their records.
WorldEntity* NewPersonFigure(int32_t, int32_t, int32_t)
{
    return nullptr;
}
WorldEntity* NewZoneEntity(int32_t, int32_t, int32_t)
{
    return nullptr;
}
WorldEntity* NewCrowdLine(int32_t, int32_t, int32_t)
{
    return nullptr;
}
WorldEntity* NewStartGrid(int32_t, int32_t, int32_t)
{
    return nullptr;
}
