// Runs the whole staged world loader over arbitrary bytes (a world file image): every stage,
// the cell lists and the selection of configurations and light schemes that a loaded world
// allows, then the release.
#include <cstddef>
#include <cstdint>

#include "core/fixed.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool tables = false;
    if (!tables) {
        BuildTrigTables();
        ResetReferenceAxes();
        WorldLoadBudgetMs = 0;
        tables = true;
    }
    static World world;
    WorldInit(world);
    if (WorldLoadFromImage(world, "TRACK A", "TA", data, size, 2, 1, 1)) {
        int steps = 0;
        while (!WorldLoadStep(world) && ++steps < 100000) {
        }
        if (!world.LoadFailed && world.LoaderState == 0) {
            SelectConfig(world, 1, 0);
            SelectConfig(world, world.ConfigCount, 1);
            SelectLightScheme(world, world.LightSchemeCount - 1);
            char name[32];
            LightSchemeName(world, 0, name);
            SetWorldCheckpointCount(world);
            BuildCollisionObjects(world);
            FreeCollisionObjects(world);
        }
    }
    WorldClear(world);
    TrackWorld = nullptr;
    return 0;
}
