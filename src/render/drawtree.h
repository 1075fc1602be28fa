// The draw order of blended objects and cars: they are drawn after the opaque scene, far to
// near. While the world is walked each one takes a node of a fixed pool; nodes hang in small
// unbalanced sorted trees, one per top byte of the key (16 buckets), plus one tree kept in
// arrival order. No allocation per frame.
#pragma once

#include <cstdint>

constexpr int DRAW_ORDER_NODES = 640;
constexpr int DRAW_ORDER_BUCKETS = 16;

struct DrawOrderNode {
    void* object;  // the entity or car to draw
    int32_t key;   // a distance: larger is farther, drawn earlier
    int32_t isCar;
    DrawOrderNode* greater;
    DrawOrderNode* lesserOrEqual;
};

// Before each view's world drawing: every tree empty, every node free.
void DrawOrderTreeReset();
// A node sorted by key, or none when all nodes are taken (the first refusal after a reset
// is logged). The node comes back with this key, no object and no children; the caller sets
// object and isCar at once.
DrawOrderNode* DrawOrderTreeAdd(int32_t key);
// A node of the tree drawn first, in arrival order whatever its key (kept for the drawing);
// the same rules otherwise.
DrawOrderNode* DrawOrderTreeNew(int32_t key = 0);
// 0 for a negative key, its top byte below 0x10000000, else 15.
int DrawOrderBucket(int32_t key);
int DrawOrderNodesTaken();
// Calls visit for every node in drawing order: the arrival-order tree, then buckets 15 down
// to 0, each tree greater keys first; equal keys in arrival order.
void DrawOrderTreeWalk(void (*visit)(DrawOrderNode* node, void* context), void* context);
