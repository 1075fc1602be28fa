// The path follower: a car's position on the track's path ring.
//
// Declared so far: what the car step and the local/remote switch of the car use.
#pragma once

#include "core/fixed.h"

struct PathFollower;

// The follower's current path node, or -1 when it has none (or there is no follower).
int FollowerNode(const PathFollower* follower);
// 1 when the follower knows its node and the position lies more than margin metres before
// or past its segment or outside its limits.
int FollowerOffPath(const PathFollower* follower, const FxVector& pos, float margin);
void FollowerReset(PathFollower* follower);
// Searches the path for the node at the position (with the toggles of the nodes passed).
void FollowerFind(PathFollower* follower, const FxVector& pos, int toggles);
