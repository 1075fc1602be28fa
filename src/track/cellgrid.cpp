/*
 * Sorts entities into the cells of a world's grid and finds those near a point. BuildMapSquares
 * makes two lists for each cell, ground bodies by their boxes and posts by their reach, all in one
 * shared block. The two gather functions turn a point and radius into a range of cells, then test
 * each candidate again, since a cell can hold entities that lie outside the query. The lists hold
 * borrowed pointers, so the entities must outlive them.
 */
#include "track/cellgrid.h"

#include <algorithm>

#include "track/entity.h"
#include "track/world.h"

// Rounds towards minus infinity where C++ division rounds towards zero: -1 / 100 gives -1, not 0.
// Otherwise a position just before the grid would count as being in cell 0.
static int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// With cells 100 wide from 0, x = 250 and r = 60 cover 190 to 310, which is columns 1 to 3. A
// range partly outside is cut to the grid; one wholly outside gives 0 and leaves the outputs
// unset.
int WorldCellRangeIn(const World& w, int32_t x, int32_t y, int32_t r, int& col0, int& col1,
                     int& row0, int& row1)
{
    if (w.CellW <= 0 || w.CellH <= 0)
        return 0;
    int64_t c0 = FloorDiv(static_cast<int64_t>(x) - r - w.GridX0, w.CellW);
    int64_t c1 = FloorDiv(static_cast<int64_t>(x) + r - w.GridX0, w.CellW);
    int64_t r0 = FloorDiv(static_cast<int64_t>(y) - w.GridY0 - r, w.CellH);
    int64_t r1 = FloorDiv(static_cast<int64_t>(y) + r - w.GridY0, w.CellH);
    if (c0 > GRID_CELLS - 1 || r0 > GRID_CELLS - 1 || c1 < 0 || r1 < 0)
        return 0;
    col0 = static_cast<int>(std::clamp<int64_t>(c0, 0, GRID_CELLS - 1));
    col1 = static_cast<int>(std::clamp<int64_t>(c1, 0, GRID_CELLS - 1));
    row0 = static_cast<int>(std::clamp<int64_t>(r0, 0, GRID_CELLS - 1));
    row1 = static_cast<int>(std::clamp<int64_t>(r1, 0, GRID_CELLS - 1));
    return 1;
}

int WorldCellRange(int32_t x, int32_t y, int32_t r, int& col0, int& col1, int& row0, int& row1)
{
    if (!TrackWorld)
        return 0;
    return WorldCellRangeIn(*TrackWorld, x, y, r, col0, col1, row0, row1);
}

void FreeMapSquares(World& world)
{
    // One block holds the lists of all cells, so it is freed once, and each cell is reset to drop
    // its pointers into it.
    delete[] world.MapSquareBlock;
    world.MapSquareBlock = nullptr;
    for (MapSquare& cell : world.MapSquares)
        cell = MapSquare();
}

namespace {

struct CellRect {
    int64_t x0, x1, y0, y1;
};

CellRect RectOf(const World& w, int row, int col)
{
    return {static_cast<int64_t>(w.GridX0) + static_cast<int64_t>(col) * w.CellW,
            static_cast<int64_t>(w.GridX0) + static_cast<int64_t>(col + 1) * w.CellW,
            static_cast<int64_t>(w.GridY0) + static_cast<int64_t>(row) * w.CellH,
            static_cast<int64_t>(w.GridY0) + static_cast<int64_t>(row + 1) * w.CellH};
}

bool InGround(WorldEntity* e, int32_t configBit, const CellRect& c)
{
    // Touching counts: a body ending exactly on a border is filed in the cells on both sides.
    return (e->ConfigMask & configBit) && e->IsGround() && e->MinX <= c.x1 && e->MaxX >= c.x0 &&
           e->MinY <= c.y1 && e->MaxY >= c.y0;
}

bool InNear(WorldEntity* e, const CellRect& c)
{
    if (!e->PostSize)
        return false;
    // GatherNearPosts uses the same factor; a smaller one here would leave posts out of cells it
    // searches.
    int64_t half = static_cast<int64_t>(e->PostSize) * 655;
    return e->X + half >= c.x0 && e->X - half <= c.x1 && e->Y + half >= c.y0 && e->Y - half <= c.y1;
}

}  // namespace

void BuildMapSquares(World& world, WorldEntity** entities, int count, int32_t configBit)
{
    FreeMapSquares(world);
    // First pass: the counts fix the block's size and where each cell's lists begin. The second
    // pass repeats the same tests, so the two must change together.
    int ground[GRID_CELLS * GRID_CELLS] = {};
    int near[GRID_CELLS * GRID_CELLS] = {};
    int64_t totalGround = 0, totalNear = 0;
    for (int row = 0; row < GRID_CELLS; ++row)
        for (int col = 0; col < GRID_CELLS; ++col) {
            CellRect rect = RectOf(world, row, col);
            int k = row * GRID_CELLS + col;
            for (int i = 0; i < count; ++i) {
                if (!entities[i])
                    continue;
                // Counts are u16 per cell; an entity beyond that is not filed.
                if (ground[k] < 0xFFFF && InGround(entities[i], configBit, rect))
                    ++ground[k];
                if (near[k] < 0xFFFF && InNear(entities[i], rect))
                    ++near[k];
            }
            totalGround += ground[k];
            totalNear += near[k];
        }
    if (totalGround + totalNear == 0)
        return;
    world.MapSquareBlock = new WorldEntity*[totalGround + totalNear];
    WorldEntity** g = world.MapSquareBlock;
    // The ground lists come first, then the near lists: with 5 and 3 entries in all, the near part
    // starts at index 5.
    WorldEntity** n = world.MapSquareBlock + totalGround;
    for (int row = 0; row < GRID_CELLS; ++row)
        for (int col = 0; col < GRID_CELLS; ++col) {
            CellRect rect = RectOf(world, row, col);
            int k = row * GRID_CELLS + col;
            MapSquare& cell = world.MapSquares[k];
            cell.Ground = ground[k] ? g : nullptr;
            cell.Near = near[k] ? n : nullptr;
            for (int i = 0; i < count; ++i) {
                if (!entities[i])
                    continue;
                // The running count is the next free index, and the first pass's count is its
                // upper limit, so a cell capped at 65535 does not run into the next cell's part.
                if (cell.GroundCount < ground[k] && InGround(entities[i], configBit, rect))
                    cell.Ground[cell.GroundCount++] = entities[i];
                if (cell.NearCount < near[k] && InNear(entities[i], rect))
                    cell.Near[cell.NearCount++] = entities[i];
            }
            g += ground[k];
            n += near[k];
        }
}

// Adds the entity to the gathered list unless it is there already (a body spans several
// cells); false when the list is full.
static bool AddOnce(WorldEntity** out, int& n, int max, WorldEntity* e)
{
    // The search for a duplicate comes before the test for room, so a full list stops the
    // gathering only when a new entity turns up.
    for (int j = 0; j < n; ++j)
        if (out[j] == e)
            return true;
    if (n == max)
        return false;
    out[n++] = e;
    return true;
}

int GatherGroundBodies(const World& world, int32_t x, int32_t y, int32_t r, WorldEntity** out,
                       int max)
{
    int col0, col1, row0, row1;
    if (!WorldCellRangeIn(world, x, y, r, col0, col1, row0, row1))
        return 0;
    int n = 0;
    for (int row = row0; row <= row1; ++row)
        for (int col = col0; col <= col1; ++col) {
            const MapSquare& cell = world.MapSquares[row * GRID_CELLS + col];
            for (int i = 0; i < cell.GroundCount; ++i) {
                WorldEntity* e = cell.Ground[i];
                if (e->MinX > static_cast<int64_t>(x) + r ||
                    e->MaxX < static_cast<int64_t>(x) - r ||
                    e->MinY > static_cast<int64_t>(y) + r || e->MaxY < static_cast<int64_t>(y) - r)
                    continue;
                if (!AddOnce(out, n, max, e))
                    return n;
            }
        }
    return n;
}

int GatherNearPosts(const World& world, int32_t x, int32_t y, int32_t r, WorldEntity** out, int max)
{
    int col0, col1, row0, row1;
    if (!WorldCellRangeIn(world, x, y, r, col0, col1, row0, row1))
        return 0;
    int n = 0;
    for (int row = row0; row <= row1; ++row)
        for (int col = col0; col <= col1; ++col) {
            const MapSquare& cell = world.MapSquares[row * GRID_CELLS + col];
            for (int i = 0; i < cell.NearCount; ++i) {
                WorldEntity* e = cell.Near[i];
                // Post and query reach are added and tested as a square, not a circle: PostSize
                // 100 and r = 10000 give 65500 + 10000 = 75500, so a dx of 75500 still passes and
                // 75501 does not.
                int64_t reach = static_cast<int64_t>(e->PostSize) * 655 + r;
                int64_t dx = static_cast<int64_t>(e->X) - x;
                int64_t dy = static_cast<int64_t>(e->Y) - y;
                if (dx > reach || -dx > reach || dy > reach || -dy > reach)
                    continue;
                if (!AddOnce(out, n, max, e))
                    return n;
            }
        }
    return n;
}
