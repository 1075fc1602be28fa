// The world's 16 x 16 cell grid: ground and near lists per cell for collision queries, and
// the collision-object grid of placed objects that have a physics object.
//
// Declared so far: the records and services that the physics world step uses. The
// track-world issue builds them.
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

// Cell range covering the circle of radius r about (x, y) (all 16.16): columns
// [col0, col1] and rows [row0, row1], each clamped to 0..15. 0 when the circle lies
// entirely outside the grid (the outputs are then not written), else 1.
int WorldCellRange(int32_t x, int32_t y, int32_t r, int& col0, int& col1, int& row0, int& row1);

// Files the object in, or takes it out of, every cell its physics circle covers.
void AddObjectToCells(ModelObject* obj);
void RemoveObjectFromCells(ModelObject* obj);
