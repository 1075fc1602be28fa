// The path ring of a track configuration: nodes laid along the road with direction, drivable
// limits, distance, light samples and visibility toggles; read from the world and lighting
// files, reversed for reversed configurations, limit-smoothed and blended.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "track/idlist.h"

struct DataFile;

// One of three samples across the road (24 bytes).
struct LaneSample {
    float Offset = 0.0f;  // metres across the road
    float Level = 0.0f;   // 0 to 1
    FxVector SamplePos = {0, 0, 0};
    uint32_t Shade = 0;  // alpha in the top byte
};

inline constexpr int PATH_LIGHT_BYTES = 128;  // 8 rows of 16 bytes

struct PathNode {
    uint8_t Kind = 0;
    FxVector Pos = {0, 0, 0};            // road centre, 16.16 metres, z up
    float DirX = 0, DirY = 0, DirZ = 0;  // unit direction of travel
    // Lateral positions in metres, negative to the left; "right" is (DirY, -DirX).
    float Left = 0, Right = 0;
    float SmoothLeft = 0, SmoothRight = 0;
    float Distance = 0;  // metres along the path
    LaneSample Lanes[3];
    uint8_t Light[PATH_LIGHT_BYTES] = {};
    int32_t Spare = 0;
    IdList Toggles[3];

    PathNode() = default;
    PathNode(const PathNode&) = delete;
    PathNode& operator=(const PathNode&) = delete;
};

struct PathLightMap {
    int32_t W = 0, H = 0;
    uint32_t* Colours = nullptr;  // W x H, owned
    uint8_t* Cells = nullptr;     // W x H x 8 bytes, owned
};

// Path flag bits.
enum {
    PATH_CLOSED = 1,
    PATH_TIMING = 4,
    PATH_REVERSIBLE = 8,
    PATH_LIGHT = 16,
};

struct Path {
    int32_t Flags = 0;
    int32_t NodeCount = 0;
    PathNode* Nodes = nullptr;  // owned
    int32_t SecondNodeCount = 0;
    PathNode* SecondNodes = nullptr;  // owned
    int32_t LightMapCount = 0;
    PathLightMap* LightMaps = nullptr;  // owned
    IdList VisLists[3];
    FxVector Centre = {0, 0, 0};
    int32_t Radius = 0;
    float OnRoadFraction = 0.0f;
    int32_t FinishNode = -1;
    int32_t CheckpointNode[3] = {-1, -1, -1};

    Path() = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path();
};

inline bool PathClosed(const Path& p)
{
    return (p.Flags & PATH_CLOSED) != 0;
}
// The node of timing line k (1 the finish, 2..4 the splits), -1 for a line the path has not.
inline int TimingLineNode(const Path& p, int line)
{
    return line == 1 ? p.FinishNode : line >= 2 && line <= 4 ? p.CheckpointNode[line - 2] : -1;
}

// Prepares a loaded path for the race: checkpoint nodes, node distances, lap length, the
// share of nodes on road, centre and radius.
void PathSetup(Path& path);
// Probes the ground under the node: onRoad (when given) becomes 0 when the surface hit there
// is not road; with graphics the three lane samples get their points and shades. Returns the
// checkpoint zone under the node (1 finish, k >= 2 checkpoint k - 1; 0 none).
int PathNodeGround(PathNode& node, int* onRoad);
// The ground query PathNodeGround uses (the object grid's TestObjectsAt; a test may give a
// ground of its own). Same contract as TestObjectsAt.
extern int (*PathGroundQuery)(const FxVector& point, const FxVector& vector,
                              struct ContactProbe& result);
// The interface's shade setting (0..1) that lane shades are scaled by.
extern float LaneShadeBrightness;

void PathInit(Path& path);
void PathFree(Path& path);
inline void PathClear(Path& path)
{
    PathFree(path);
}
void PathNodeInit(PathNode& node);
void PathNodeFree(PathNode& node);

// Reads a whole path in the world-file form. On failure (data ran out, a count or a toggle
// index out of range) the path is left empty, *error says why and false is returned.
bool PathRead(Path& path, DataFile& file, int version, const char** error = nullptr);
// Reads one node; false on bad data (the node may then hold part of it).
bool PathNodeRead(PathNode& node, DataFile& file, int version, bool withLight);
// The writer twins (tools and tests).
void PathWrite(const Path& path, DataFile& file);
void PathNodeWrite(const PathNode& node, DataFile& file, bool withLight);

// Reverses the order of the nodes and turns each round: directions negated, limits swapped
// and negated, light rows reversed with their halves swapped, toggle bytes bit-reversed.
void PathReverse(PathNode* nodes, int count);
// Makes neighbouring smoothed limits differ by at most step metres (ring neighbours, also
// for an open chain).
void PathSmoothLimits(PathNode* nodes, int count, float step);
// out = the blend of a and b at t (0..1). Returns five times the projection of the step from
// a to b on the blended direction, in metres.
float PathNodeInterpolate(PathNode& out, const PathNode& a, const PathNode& b, float t,
                          bool withLight);
// A node built as the blend of a and b at t (the AI, replays, peers' states and car drawing).
inline void PathNodeLerp(PathNode& out, const PathNode& a, const PathNode& b, float t,
                         bool withLight)
{
    PathNodeInterpolate(out, a, b, t, withLight);
}
// The point lateral metres across the node (right positive), the lateral value kept within
// SmoothLeft + margin + 1 .. SmoothRight - margin - 1 (left bound checked first); z is the
// node's.
FxVector PathNodeOffset(const PathNode& node, float margin, float lateral);
// Deep copy of a node (toggle lists included).
void PathNodeCopy(PathNode& dst, const PathNode& src);
