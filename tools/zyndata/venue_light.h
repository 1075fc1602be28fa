// The light images of the venue paths: per light scheme a map that follows the path ring
// (VENUE_LIGHT_ROWS_PER_NODE rows between two nodes, VENUE_LIGHT_WIDTH texels from the left
// road limit to the right one), darkening the road near its edges and where the walls and the
// trees shade it from the scheme's sun. Grey 128 leaves the road as the scheme lights it.
#pragma once

#include <vector>

struct Path;
struct VenueLight;

inline constexpr int VENUE_LIGHT_WIDTH = 16;
inline constexpr int VENUE_LIGHT_ROWS_PER_NODE = 4;
// What a reversed route's maps are rotated by (cells, as width x rows): reversing the ring
// puts node j's row at the place of row -j - 1; rotating by rows-per-node - 1 rows brings it
// back onto node j's first row.
inline constexpr int VENUE_LIGHT_BLOCK_W = VENUE_LIGHT_WIDTH;
inline constexpr int VENUE_LIGHT_BLOCK_H = VENUE_LIGHT_ROWS_PER_NODE - 1;

// A tree's crown as a ball: centre (metres) and radius.
struct LightCaster {
    double x, y, z, radius;
};

// The walls beside each node: metres from the path's centre to the left wall (positive) and
// to the right one, and their height above the road.
struct LightWalls {
    std::vector<double> Left, Right;
    double Height = 1.0;
};

// Fills the path's light maps (one per scheme, replacing any it had) from its nodes.
void BakePathLightMaps(Path& path, const std::vector<VenueLight>& lights, const LightWalls& walls,
                       const std::vector<LightCaster>& trees);
