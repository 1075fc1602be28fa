// Object-grid queries: the ground or track surface under a point.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct ContactProbe;

// Probes the segment point - vector .. point against the track bodies of the point's cell;
// 1 on a hit (result holds it), 0 otherwise or without a world.
int TestObjectsAt(const FxVector& point, const FxVector& vector, ContactProbe& result);
// The 16.16 ground height under a point (0 when nothing is hit, or while the race layer's
// RaceScreenRunning hook answers 0). wholeHeight probes from 60 m down to -20 m, otherwise
// from z + 2 m down to z - 2 m.
int32_t ObjectHeightAt(int32_t x, int32_t y, int32_t z, int wholeHeight);
