// The loaded track world.
//
// Declared so far: the fields that the physics world step reads (gravity, wind, the cell grid
// and the collision-object grid). The track-world issue completes the record and its loader.
#pragma once

#include <cstdint>

#include "track/cellgrid.h"

struct World {
    // Loader fields: name, stage, files, configurations, light schemes, start lights, wind,
    // entities, camera triangles, bump tables (the staged loader's own).

    // World-service fields: start objects, start positions and slots, pit and camera zones,
    // start grid, pit objects, bounds, lighting values.

    // Wind-driven and small entities' shared state (sway sphere, crowd and figure tables).

    float Gravity = -9.81f;  // m/s^2 along z (z up)
    float WindX = 0.0f;      // wind velocity, m/s
    float WindY = 0.0f;

    // Cell grid geometry, 16.16 metres.
    int32_t GridX0 = 0, GridY0 = 0, GridX1 = 0, GridY1 = 0;
    int32_t CellW = 65536, CellH = 65536;
    MapSquare MapSquares[GRID_CELLS * GRID_CELLS];  // row by row (16 cells per row of y)
    WorldEntity** MapSquareBlock = nullptr;         // owned: all ground lists, then all near lists

    // Collision-object grid: the placed objects that have a physics object, in build order,
    // and the head of each cell's list.
    int32_t CollisionCount = 0;
    ModelObject** CollisionObjects = nullptr;
    CellNode* CellHeads[GRID_CELLS * GRID_CELLS] = {};
};

// The loaded world; null while none is loaded.
extern World* TrackWorld;

int WorldLoading();
// Rebuilds the loaded world's device resources after a display change.
void WorldReloadGraphics();
