// The path follower: where a car, an AI driver or a camera stands on the selected
// configuration's path, and the three planes of per-entity visibility bytes that the path's
// toggle lists keep in step as it passes nodes.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Path;

inline constexpr int FOLLOWER_PLANE_BYTES = 16384;  // one byte per entity slot

// 48 KB: allocate it (NewPathFollower), never keep one on a small stack.
struct PathFollower {
    Path* FollowPath = nullptr;  // the world's SelectedPath once found
    int32_t Node = -1;           // node whose segment holds the position, -1 unknown
    int32_t Lost = 0;            // the position could not be placed on the path
    uint8_t Planes[3][FOLLOWER_PLANE_BYTES] = {};
};

PathFollower* NewPathFollower();
void DeletePathFollower(PathFollower* follower);

// Clears the record; with a world loaded, the bytes of the added layout objects and every
// slot after them are 0xFF (always visible). Node -1.
void FollowerReset(PathFollower* follower);
// Places the follower from a bare 16.16 position (x and y used): the first node whose segment
// holds the point and whose limits, widened by 2 m, hold its lateral offset. With toggles the
// planes are built from the path's initial lists and each tested node's toggles. The node, or
// -1 with Lost set.
int FollowerFind(PathFollower* follower, const FxVector& pos, int toggles);
// 1 when the follower is lost; an unplaced follower is searched for first (with toggles).
int FollowerIsLost(PathFollower* follower, const FxVector& pos);
// 1 when the path switches scenery: an initial visibility list or a node toggle list holds an
// entry. A path without any leaves every world entity's plane byte 0, so its planes would hide
// the whole world: views on it draw everything instead.
int PathCarriesVisibility(const Path* path);
// Plane 0..2 of a placed follower for the world draw, or null (draw everything) when the
// follower is lost or unplaced or its path carries no visibility.
const uint8_t* FollowerViewPlane(const PathFollower* follower, int plane);
// The follower's current path node, or -1 when it has none (or there is no follower).
int FollowerNode(const PathFollower* follower);
// The node after the follower's, and after node i, round the ring.
int FollowerNextNode(const PathFollower* follower);
int FollowerNextIndex(const PathFollower* follower, int i);
// XORs node i's three toggle lists into the three planes.
void FollowerApplyToggles(PathFollower* follower, int i);
// 1 when the follower knows its node and the position lies more than margin metres before
// or past its segment or outside its limits.
int FollowerOffPath(const PathFollower* follower, const FxVector& pos, float margin);
// The lateral offset in metres of the position from node i (right positive); 0 for no node.
float FollowerLateral(const PathFollower* follower, int i, const FxVector& pos);

// What the car sound hears of the road beside a placed follower: the path's direction and
// drivable limits at its node, the point's lateral offset, and the reflection table of the
// eight echo distances (1.82 m .. 120 m, each 1.82 times the last).
constexpr int ECHO_ROWS = 8;
constexpr int ECHO_DISTANCES = 8;
struct FollowerEcho {
    float DirX = 0.0f, DirY = 1.0f;   // unit direction of travel
    float Left = 0.0f, Right = 0.0f;  // m, negative to the left
    float Lateral = 0.0f;             // m, the point's offset from the road centre
    // Per row across the road (row 0 at the left limit + 0.4 m, row 7 at the right limit -
    // 0.4 m): 8 left then 8 right reflection strengths 0..255, one per echo distance.
    uint8_t Table[ECHO_ROWS][2 * ECHO_DISTANCES] = {};
};
// The lateral span the rows cover: the limits 0.4 m inside, widened evenly to 0.6 m at least.
void EchoRowSpan(float left, float right, float& lo, float& hi);
// False (out untouched) when the follower has no path or no node.
bool FollowerEchoAt(const PathFollower* follower, const FxVector& pos, FollowerEcho& out);
// The reflection table of a road whose drivable edges lie at left and right (m): the barriers
// are taken to stand ECHO_EDGE_MARGIN beyond the edges.
constexpr float ECHO_EDGE_MARGIN = 2.0f;
void EchoTableForLimits(float left, float right, uint8_t table[ECHO_ROWS][2 * ECHO_DISTANCES]);
