// Trees (entity type 11): generated, not modelled. A tree stores a handful of numbers; each
// draw replays its branching from a small generator seeded from the entity: a trunk, a binary
// tree of branches whose directions come from the sway sphere (track/trees.h), and crossed
// leaf cards at the tips. Nothing of the geometry is stored.
//
// The type-11 body in the world file, after the entity header: i32 leaf texture (0..3); i32
// cluster ring (0..15); float trunk length, float trunk radius (metres); float length factor;
// i32 spread (0..16 sphere steps); i32 seed; i32 tip count (0..256); float leaf width, float
// leaf height, float base height (metres); i32 ignored; i32 flags; trunk colour and leaf
// colour, 4 bytes each (R, G, B, one more).
#pragma once

#include <cstdint>
#include <string>

#include "track/entity.h"

struct DataFile;

inline constexpr int TREE_MAX_TIPS = 256;
inline constexpr int TREE_MAX_NODES = 2 * TREE_MAX_TIPS - 1;
inline constexpr int TREE_LEAF_TEXTURES = 4;

// TreeFlags bits.
inline constexpr int32_t TREE_CLUSTER = 0x01;        // every leaf card uses ClusterRing
inline constexpr int32_t TREE_RANDOM_LENGTH = 0x02;  // branch lengths vary

class TreeEntity : public WorldEntity {
public:
    int32_t LeafTexture = 0;    // leaf texture "LEAF%dATEST", 0..3
    int32_t ClusterRing = 0;    // sphere ring of every leaf card with TREE_CLUSTER
    float TrunkLength = 2.5f;   // metres
    float TrunkRadius = 0.5f;   // metres, half the trunk's width at its foot
    float LengthFactor = 0.8f;  // each branch level is this much shorter than the one before
    int32_t Spread = 3;         // sphere steps a branch may turn from its parent
    int32_t Seed = 0;           // start of the tree's generator
    int32_t DepthLevels = 0;    // halvings of TipCount down to 1, set by ComputeBounds
    int32_t TipCount = 32;
    float LeafWidth = 2.5f;   // metres: card length along the branch
    float LeafHeight = 2.5f;  // metres: card span across it
    float BaseHeight = 0.0f;  // metres, z of the trunk's foot
    int32_t TreeFlags = 0;
    uint8_t TrunkColour[4] = {150, 80, 40, 0};
    uint8_t LeafColour[4] = {20, 110, 20, 0};

    void Draw() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_TREE; }
    void ComputeBounds() override;
};

TreeEntity* TreeEntityNew(int32_t x, int32_t y);
// Reads a type-11 body. False, with *error, on a truncated body or a value outside the
// ranges in the header comment (sizes finite: lengths within 100 m, radius 0..10 m, length
// factor within 1.5, heights within 32000 m); the tree is then left as it was.
bool ReadTreeBody(TreeEntity& tree, DataFile& file, std::string* error = nullptr);

// One node of the replayed branching, in breadth-first order: node 0 is the top of the trunk,
// level L holds nodes 2^L - 1 .. 2^(L+1) - 2, the children of node p are 2p + 1 and 2p + 2, and
// the tips are the last TipCount nodes.
struct TreeNode {
    uint8_t A = 0, R = 0;  // sphere point and ring of the node's direction
    uint8_t Level = 0;
    uint8_t Tip = 0;           // 0 branch; 1 tip with full leaves; 2 tip of the smaller level
    float Length = 0.0f;       // metres
    FxVector End = {0, 0, 0};  // 16.16
};

// The node count of the tree: 2 TipCount - 1, or 1 (the trunk alone) below 2 tips.
int TreeNodeCount(const TreeEntity& tree);
// Replays the generator: fills every node's direction, level, tip mark and length; returns
// the node count.
int TreeBranching(const TreeEntity& tree, TreeNode* nodes);
// Folds a drawn ring index back onto the sphere: past a pole the branch comes down on the far
// side (ring mirrored, point turned half round). Point 0..23 in, ring -16..31.
void TreeFoldDirection(int& a, int& r);
// Node end points from the foot (16.16) along the sphere's current directions: world
// directions (UnitDir), or with view set the view-space ones of PrepareSwaySphereView.
void TreePlaceNodes(const TreeEntity& tree, TreeNode* nodes, int count, const FxVector& foot,
                    bool view);
// Leaf card length and half span (16.16) of the first tip level; the deeper level's are
// these times 0.7937.
void TreeLeafSize(const TreeEntity& tree, int tipKind, int32_t& length, int32_t& halfSpan);

// A batch the tree draw builds for the renderer: view-space positions (16.16) and the normals
// the vertices are lit by with the batch colour. Built in a buffer of the module.
struct TreeVertex {
    FxVector Pos;
    FxVector Normal;
    float U, V;
};
inline constexpr int TREE_BATCH_VERTICES = 8 * TREE_MAX_TIPS;
inline constexpr int TREE_BATCH_TRIANGLES = 4 * TREE_MAX_TIPS;
struct TreeBatch {
    int VertexCount = 0;
    int TriangleCount = 0;
    uint8_t Colour[4] = {0, 0, 0, 0};
    TreeVertex Vertices[TREE_BATCH_VERTICES];
    uint16_t Triangles[TREE_BATCH_TRIANGLES][3];
};

// What the renderer offers for trees. Null entries: nothing is drawn.
struct TreeRenderTable {
    // The view rotation and the camera position (16.16); false when there is no view.
    bool (*View)(FxMatrix& rotation, FxVector& camera) = nullptr;
    // Draws a batch with the plain texture (leafTexture -1) or a leaf texture 0..3, then
    // restores the view transform.
    void (*DrawBatch)(const TreeBatch& batch, int leafTexture) = nullptr;
};
extern TreeRenderTable TreeRender;

// The trunk and branches (quads of side points, a triangle to every tip) into the batch.
void TreeTrunkBatch(const TreeEntity& tree, const TreeNode* nodes, int count,
                    const FxVector& footView, TreeBatch& batch);
// The crossed leaf cards of every tip, each turned to face the viewer.
void TreeLeafBatch(const TreeEntity& tree, const TreeNode* nodes, int count, TreeBatch& batch);
