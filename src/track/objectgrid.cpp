#include "track/objectgrid.h"

#include "physics/physobj.h"
#include "track/entity.h"
#include "track/world.h"
#include "track/worldload.h"

int TestObjectsAt(const FxVector& point, const FxVector& vector, ContactProbe& result)
{
    result.HitDepth = 0;
    const World* w = TrackWorld;
    if (!w || w->CellW <= 0 || w->CellH <= 0)
        return 0;
    if (point.x < w->GridX0 || point.x >= w->GridX1 || point.y < w->GridY0 || point.y >= w->GridY1)
        return 0;
    int64_t col = (static_cast<int64_t>(point.x) - w->GridX0) / w->CellW;
    int64_t row = (static_cast<int64_t>(point.y) - w->GridY0) / w->CellH;
    // A grid whose far edge is not a whole number of cells away has points past cell 15.
    if (col >= GRID_CELLS || row >= GRID_CELLS)
        return 0;
    const MapSquare& cell = w->MapSquares[row * GRID_CELLS + col];
    // Boxes are taken inclusively: two bodies that meet along an axis-parallel line (a
    // section lying on a grid axis) would otherwise both skip a point on that line, leaving a
    // hole in the road.
    for (int i = 0; i < cell.GroundCount; ++i) {
        WorldEntity* e = cell.Ground[i];
        if (e->MinX <= point.x && point.x <= e->MaxX && e->MinY <= point.y && point.y <= e->MaxY)
            e->ProbeSurface(point, vector, result, nullptr, nullptr, nullptr);
    }
    return result.HitDepth != 0 ? 1 : 0;
}

int32_t ObjectHeightAt(int32_t x, int32_t y, int32_t z, int wholeHeight)
{
    if (WorldRaceHooks.RaceScreenRunning && !WorldRaceHooks.RaceScreenRunning())
        return 0;
    FxVector point, vector;
    if (wholeHeight) {
        point = {x, y, -20 * 65536};
        vector = {0, 0, -80 * 65536};
    } else {
        point = {x, y, z - 2 * 65536};
        vector = {0, 0, -4 * 65536};
    }
    ContactProbe probe{};
    if (!TestObjectsAt(point, vector, probe))
        return 0;
    return probe.HitPos.z;
}
