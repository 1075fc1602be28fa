// The alpha draw order: transparent entities and cars are collected while the world is drawn
// and drawn afterwards from far to near, so that blending comes out right.
//
// 640 nodes in 16 distance buckets (bucket = key >> 24, the key growing with distance from the
// view) plus a front bucket drawn before all of them. Within a bucket the nodes form a binary
// tree in which larger keys lie to the left, so an in-order walk meets them far to near; equal
// keys go right, after the earlier ones. The front bucket takes every node with key 0, which
// makes it a chain in order of arrival.
#pragma once

#include <cstdint>

inline constexpr int ALPHA_TREE_NODES = 640;
inline constexpr int ALPHA_BUCKETS = 16;

struct AlphaNode {
    void* Object = nullptr;  // a WorldEntity, or a car with IsCar set
    int32_t Key = 0;
    uint8_t IsCar = 0;
    int16_t Left = -1, Right = -1;
};

struct AlphaTree {
    AlphaNode Nodes[ALPHA_TREE_NODES];
    int32_t Used = 0;
    int16_t Roots[ALPHA_BUCKETS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t Front = -1;
    void* LastCar = nullptr;  // drawn after everything else
    int32_t OverflowShown = 0;
};

extern AlphaTree WorldAlphaTree;

// Empties the tree and forgets the car set aside to be drawn last.
void ResetAlphaTree(AlphaTree& tree = WorldAlphaTree);
// A node for a transparent entity or car, or null when the tree already holds 640 nodes.
AlphaNode* AddEntityToAlphaTree(void* entity, int32_t key, AlphaTree& tree = WorldAlphaTree);
AlphaNode* AddEntityToAlphaFront(void* entity, int32_t key, AlphaTree& tree = WorldAlphaTree);
AlphaNode* AddCarToAlphaTree(void* car, int32_t key, AlphaTree& tree = WorldAlphaTree);
// 1 when every node is taken.
int AlphaTreeFull(const AlphaTree& tree = WorldAlphaTree);
// Visits the nodes in drawing order: the front bucket, then buckets 15 down to 0, each far to
// near. Returns the number visited.
int WalkAlphaTree(const AlphaTree& tree, void (*visit)(const AlphaNode& node, void* user),
                  void* user);
