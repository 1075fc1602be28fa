#include "track/alphatree.h"

AlphaTree WorldAlphaTree;

namespace {

AlphaNode* Insert(AlphaTree& tree, int16_t& root, void* object, int32_t key, int32_t descendKey,
                  uint8_t isCar)
{
    if (tree.Used >= ALPHA_TREE_NODES)
        return nullptr;
    int16_t index = static_cast<int16_t>(tree.Used++);
    AlphaNode& node = tree.Nodes[index];
    node.Object = object;
    node.Key = key;
    node.IsCar = isCar;
    node.Left = node.Right = -1;
    // The walk down is a loop, not recursion: a chain of 640 equal keys is as deep as it gets.
    int16_t* link = &root;
    while (*link >= 0) {
        AlphaNode& at = tree.Nodes[*link];
        link = at.Key < descendKey ? &at.Left : &at.Right;
    }
    *link = index;
    return &node;
}

int16_t& Bucket(AlphaTree& tree, int32_t key)
{
    int32_t b = key >> 24;
    if (b < 0)
        b = 0;
    if (b >= ALPHA_BUCKETS)
        b = ALPHA_BUCKETS - 1;
    return tree.Roots[b];
}

int Walk(const AlphaTree& tree, int16_t root, void (*visit)(const AlphaNode&, void*), void* user)
{
    // In order (left, node, right) with an explicit stack of at most every node.
    int16_t stack[ALPHA_TREE_NODES];
    int depth = 0;
    int visited = 0;
    int16_t at = root;
    while (at >= 0 || depth > 0) {
        while (at >= 0) {
            stack[depth++] = at;
            at = tree.Nodes[at].Left;
        }
        at = stack[--depth];
        visit(tree.Nodes[at], user);
        ++visited;
        at = tree.Nodes[at].Right;
    }
    return visited;
}

}  // namespace

void ResetAlphaTree(AlphaTree& tree)
{
    tree.Used = 0;
    for (int16_t& r : tree.Roots)
        r = -1;
    tree.Front = -1;
    tree.LastCar = nullptr;
}

AlphaNode* AddEntityToAlphaTree(void* entity, int32_t key, AlphaTree& tree)
{
    return Insert(tree, Bucket(tree, key), entity, key, key, 0);
}

AlphaNode* AddEntityToAlphaFront(void* entity, int32_t key, AlphaTree& tree)
{
    // Keys are never negative, so with 0 to compare against every node turns right.
    return Insert(tree, tree.Front, entity, key, 0, 0);
}

AlphaNode* AddCarToAlphaTree(void* car, int32_t key, AlphaTree& tree)
{
    return Insert(tree, Bucket(tree, key), car, key, key, 1);
}

int AlphaTreeFull(const AlphaTree& tree)
{
    return tree.Used >= ALPHA_TREE_NODES;
}

int WalkAlphaTree(const AlphaTree& tree, void (*visit)(const AlphaNode&, void*), void* user)
{
    int visited = Walk(tree, tree.Front, visit, user);
    for (int b = ALPHA_BUCKETS - 1; b >= 0; --b)
        visited += Walk(tree, tree.Roots[b], visit, user);
    return visited;
}
