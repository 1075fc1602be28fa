// The track's generated scenery drawn by the renderer: trees (trunk and branch batches in
// view space, crossed leaf cards), cloth flags (both faces of the cloth in world space, lit by
// the cloth's normals) and the view test of person figures and crowd lines; and the sky
// materials of the light scheme.
#pragma once

#include <cstdint>

struct TreeBatch;
struct ClothMesh;

// Fills the track's tree, flag and figure drawing tables and the world services' sky-material
// binding. Called from InstallWorldDrawServices; without it trees and flags draw nothing.
void InstallNatureDrawServices();

// The drawing hooks themselves, for callers that draw one thing outside a world walk.
// A tree batch: view-space positions (16.16), every vertex lit with the batch colour by its
// normal; leafTexture -1 takes the plain material, 0..3 the leaf texture "LEAF%dATEST" when it
// is loaded (else the plain material).
void DrawTreeBatch(const TreeBatch& batch, int leafTexture);
// A cloth in world space with world material index material (-1: the plain material, white).
void DrawClothMesh(int material, const ClothMesh& mesh);

// The scenery's wind for one drawn frame, from the race (or the venue view) that draws it.
struct SceneWindInput {
    int32_t frameGameMs = 0;  // game milliseconds of this frame
    uint8_t stepLow = 0;      // low byte of the 0.01 s step count
    int hideTrees = 0;        // "No Trees " is 2 for this view
    int hideFlags = 0;        // "No Flags " is 2, or the session has no wind
    int frozen = 0;           // a dedicated host or a paused replay: the sphere stays still
};
// Advances the sway sphere by the frame's game time (unless frozen or the trees are hidden)
// with the loaded world's wind, and fills WindFrame with the step byte, the world's base wind
// and the hide flags, so that trees sway, instances turn and spin, and flags wave as the
// frame draws them. Once per drawn frame, before the world is drawn.
void UpdateSceneWind(const SceneWindInput& input);

// Draw calls the last DrawTreeBatch and DrawClothMesh made since the counters were cleared.
struct NatureDrawCounts {
    int treeBatches = 0;
    int clothMeshes = 0;
};
extern NatureDrawCounts NatureDraws;
