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
