// Object-grid queries: the ground or track surface under a point.
//
// Declared so far: the two queries of the car placement. The track-world issue builds them
// over the world's cell grid.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct ContactProbe;

// Probes the segment point - vector .. point against the track bodies of the point's cell;
// 1 on a hit (result holds it), 0 otherwise or without a world.
int TestObjectsAt(const FxVector& point, const FxVector& vector, ContactProbe& result);
// The 16.16 ground height under a point (0 when nothing is hit or no race runs).
int32_t ObjectHeightAt(int32_t x, int32_t y, int32_t z, int wholeHeight);
