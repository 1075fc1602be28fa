/*
 * Makes a drivable world out of a plain array of track bodies. Installing measures the ground
 * bodies, lays the grid over them, has the cell lists and bump tables built and only then
 * publishes the world through TrackWorld. Removing withdraws that pointer first and then frees the
 * lists.
 */
#include "track/bodyworld.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "track/entity.h"
#include "track/surface.h"
#include "track/world.h"

namespace {

constexpr int64_t kMargin = int64_t(8) << 16;  // 8 m, 16.16

}  // namespace

bool InstallBodyWorld(World& world, WorldEntity** entities, int count)
{
    if (!entities || count < 1 || count > MAX_WORLD_ENTITIES)
        return false;
    // The limits start inverted, so they stay crossed when no ground body is found and the test
    // below can refuse before the world is touched.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        WorldEntity* e = entities[i];
        if (!e || !e->IsGround())
            continue;
        x0 = std::min<int64_t>(x0, e->MinX);
        y0 = std::min<int64_t>(y0, e->MinY);
        x1 = std::max<int64_t>(x1, e->MaxX);
        y1 = std::max<int64_t>(y1, e->MaxY);
    }
    if (x0 > x1 || y0 > y1)
        return false;
    x0 = std::max<int64_t>(x0 - kMargin, INT32_MIN);
    y0 = std::max<int64_t>(y0 - kMargin, INT32_MIN);
    x1 = std::min<int64_t>(x1 + kMargin, INT32_MAX);
    y1 = std::min<int64_t>(y1 + kMargin, INT32_MAX);
    // Cells round up so the sixteenth reaches the far edge; at least 1/65536 m each.
    int64_t cw = std::max<int64_t>(1, (x1 - x0 + GRID_CELLS - 1) / GRID_CELLS);
    // An extent of 100 units gives (100 + 15) / 16 = 7 a cell and 112 in all; rounding down would
    // give 6 and end at 96.
    int64_t ch = std::max<int64_t>(1, (y1 - y0 + GRID_CELLS - 1) / GRID_CELLS);
    // While its grid and lists are being rebuilt, this world must not be the loaded one.
    if (&world == TrackWorld)
        TrackWorld = nullptr;
    world.GridX0 = static_cast<int32_t>(x0);
    world.GridY0 = static_cast<int32_t>(y0);
    world.GridX1 = static_cast<int32_t>(x1);
    world.GridY1 = static_cast<int32_t>(y1);
    world.CellW = static_cast<int32_t>(std::min<int64_t>(cw, INT32_MAX));
    world.CellH = static_cast<int32_t>(std::min<int64_t>(ch, INT32_MAX));
    BuildMapSquares(world, entities, count, 1);
    // Rebuilt every time so that a test that built other tables cannot change the drive.
    BuildBumpTables();
    TrackWorld = &world;
    return true;
}

void RemoveBodyWorld(World& world)
{
    if (TrackWorld == &world)
        TrackWorld = nullptr;
    FreeMapSquares(world);
}
