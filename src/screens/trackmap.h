// Map path files ("ZYNPTH", "data\smx\<code><n>.pth"): a light copy of one configuration's
// path that the track screen draws before any world is loaded, and their reader.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tracktable.h"

inline constexpr int TRACK_MAP_NODE_BYTES = 40;

struct TrackMapNode {
    int32_t X = 0, Y = 0, Z = 0;         // 16.16 metres, z up
    float DirX = 0, DirY = 0, DirZ = 0;  // unit direction along the path
    float LeftA = 0, RightA = 0;         // metres across the direction, signed
    float LeftB = 0, RightB = 0;
};

struct TrackMapPath {
    int32_t NodeCount = 0;   // 0 when the configuration has no map
    int32_t StartNode = 0;   // node of the start line
    float LapLength = 0.0f;  // metres round the closed ring
    std::vector<TrackMapNode> Nodes;
};

// Box of the nodes read since the last reset; it starts as the point (0, 0).
struct TrackMapBounds {
    int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

// Reads one map path file. A missing file, another magic, a version above 0 or a node count
// the file cannot hold leaves the path empty and returns false; nothing is shown.
bool ReadTrackMapPath(const char* fileName, TrackMapPath& path);
// Empties every slot, resets the bounds to (0, 0) and reads the map path file of every
// configuration of the venue whose map flag is set, widening the bounds by their nodes.
void LoadTrackMapPaths(TrackMapPath paths[TRACK_MAX_CONFIGS], int venue, TrackMapBounds& bounds);
void FreeTrackMapPaths(TrackMapPath paths[TRACK_MAX_CONFIGS]);

// The two edge points of one node of a map band in interface units (left x, y, then right x,
// y) and the node's colour (0xAARRGGBB).
using MapRingEdges = void (*)(const void* context, int node, float edges[4], uint32_t* colour);
// Draws the closed band through the edge pairs of nodes 0, step, 2 x step, ... and back to
// node 0 as untextured quads, each turned to face the viewer whichever way the ring runs; a
// quad takes the colours of its two nodes. The 2D batch is begun here and flushed as it fills
// and at the end. Nothing for fewer than two nodes or a step below 1.
void DrawMapRing(int nodeCount, int step, MapRingEdges edges, const void* context);
