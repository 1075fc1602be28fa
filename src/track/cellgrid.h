// The world's 16 x 16 cell grid: ground and near lists per cell for collision queries, and
// the collision-object grid of placed objects that have a physics object.
//
// The cell lists are built here; the collision-object grid's services come with the placed
// objects.
#pragma once

#include <cstdint>

class WorldEntity;
class ModelObject;

inline constexpr int GRID_CELLS = 16;  // per side

struct MapSquare {
    uint16_t GroundCount = 0;
    uint16_t NearCount = 0;
    WorldEntity** Ground = nullptr;  // drivable bodies touching the cell
    WorldEntity** Near = nullptr;    // round posts touching the cell
};

// One node of a collision-object cell list; a free node has no object.
struct CellNode {
    CellNode* Next = nullptr;
    ModelObject* Object = nullptr;
};

struct World;

// Cell range covering the circle of radius r about (x, y) (all 16.16): columns
// [col0, col1] and rows [row0, row1], each clamped to 0..15. The cell of a point is found by
// floor division, so a point left of or below the grid lies in a negative cell. 0 when the
// circle lies entirely outside the grid, when no world is loaded or when the world's cell
// size is not positive (the outputs are then not written), else 1.
int WorldCellRange(int32_t x, int32_t y, int32_t r, int& col0, int& col1, int& row0, int& row1);
// The same over a given world.
int WorldCellRangeIn(const World& world, int32_t x, int32_t y, int32_t r, int& col0, int& col1,
                     int& row0, int& row1);

// Files every entity of the list into the cells: the ground list takes entities whose
// configuration mask holds configBit, whose IsGround answers 1 and whose box touches the cell
// (inclusive); the near list takes entities with a round post whose square (centre X, Y, half
// side PostSize x 655) touches the cell. Replaces any earlier lists.
void BuildMapSquares(World& world, WorldEntity** entities, int count, int32_t configBit);
void FreeMapSquares(World& world);

// Up to max distinct ground bodies from the cells that the circle (x, y, r) covers whose box
// the circle's square touches, in cell order; the count found.
int GatherGroundBodies(const World& world, int32_t x, int32_t y, int32_t r, WorldEntity** out,
                       int max);
inline constexpr int MAX_GATHERED_BODIES = 64;

// Up to max distinct entities with a round post from the near lists of the cells that the
// circle (x, y, r) covers whose post square (half side PostSize x 655 about the entity's X, Y)
// touches the circle's square, in cell order; the count found.
int GatherNearPosts(const World& world, int32_t x, int32_t y, int32_t r, WorldEntity** out,
                    int max);

// Files the object in, or takes it out of, every cell its physics circle covers.
void AddObjectToCells(ModelObject* obj);
void RemoveObjectFromCells(ModelObject* obj);
