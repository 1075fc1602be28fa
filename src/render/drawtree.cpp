#include "render/drawtree.h"

#include "core/log.h"

namespace {

DrawOrderNode nodes[DRAW_ORDER_NODES];
int nodesTaken = 0;
int unsortedRoot = -1;
int bucketRoots[DRAW_ORDER_BUCKETS] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1};
bool refusalLogged = false;

// Takes the next node and hangs it as a leaf of the tree at root: sorted by key, or always
// on the lesser side (a chain in arrival order).
DrawOrderNode* Insert(int& root, int32_t key, bool sorted)
{
    if (nodesTaken >= DRAW_ORDER_NODES) {
        if (!refusalLogged)
            LogPrintf("draw order : all %d nodes taken, blended objects left out",
                      DRAW_ORDER_NODES);
        refusalLogged = true;
        return nullptr;
    }
    const int index = nodesTaken++;
    DrawOrderNode* node = &nodes[index];
    *node = DrawOrderNode{nullptr, key, 0, nullptr, nullptr};
    if (root < 0) {
        root = index;
        return node;
    }
    DrawOrderNode* at = &nodes[root];
    for (;;) {
        DrawOrderNode*& next = sorted && key > at->key ? at->greater : at->lesserOrEqual;
        if (!next) {
            next = node;
            return node;
        }
        at = next;
    }
}

// In order, greater subtree first, without recursion: an unbalanced tree can be as deep as
// the pool.
void WalkTree(int root, void (*visit)(DrawOrderNode*, void*), void* context)
{
    if (root < 0)
        return;
    DrawOrderNode* stack[DRAW_ORDER_NODES];
    int depth = 0;
    DrawOrderNode* at = &nodes[root];
    while (at || depth > 0) {
        while (at) {
            stack[depth++] = at;
            at = at->greater;
        }
        at = stack[--depth];
        DrawOrderNode* next = at->lesserOrEqual;
        visit(at, context);
        at = next;
    }
}

}  // namespace

void DrawOrderTreeReset()
{
    nodesTaken = 0;
    unsortedRoot = -1;
    for (int& r : bucketRoots)
        r = -1;
    refusalLogged = false;
}

int DrawOrderBucket(int32_t key)
{
    if (key < 0)
        return 0;
    if (key < 0x10000000)
        return key >> 24;
    return DRAW_ORDER_BUCKETS - 1;
}

DrawOrderNode* DrawOrderTreeAdd(int32_t key)
{
    return Insert(bucketRoots[DrawOrderBucket(key)], key, true);
}

DrawOrderNode* DrawOrderTreeNew(int32_t key)
{
    return Insert(unsortedRoot, key, false);
}

int DrawOrderNodesTaken()
{
    return nodesTaken;
}

void DrawOrderTreeWalk(void (*visit)(DrawOrderNode* node, void* context), void* context)
{
    if (!visit)
        return;
    WalkTree(unsortedRoot, visit, context);
    for (int b = DRAW_ORDER_BUCKETS - 1; b >= 0; b--)
        WalkTree(bucketRoots[b], visit, context);
}
