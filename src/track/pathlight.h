// Where a point of the track falls on the path's light maps. A light map follows the path
// ring: its rows run along the lap (row 0 at node 0, the same number of rows between any two
// nodes) and its columns across the road from the left limit to the right one. The place is
// kept in fractions so that it serves the map of every light scheme, whatever its size.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Path;

struct PathLightPosition {
    float Along = 0.0f;   // 0..1 round the ring: (node + fraction to the next) / node count
    float Across = 0.0f;  // 0 at the left limit .. 1 at the right limit, clamped
};

// The place of the point (16.16 metres; only x and y count) on the path: the node pair that
// brackets it along the direction of travel, the fraction between them, and the side offset
// from the blended node. hint (may be null) is a node near the point, updated to the node
// found, so that consecutive points of one surface search only a few nodes; -1 searches the
// whole ring. False for a path without nodes.
bool PathLightPlace(const Path& path, const FxVector& point, int* hint, PathLightPosition* out);
