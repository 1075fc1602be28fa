// The merge of the world's static meshes into shared "World%d" render models: each mesh
// entity's level is built as a lit mesh, its material runs reported to the track's batching,
// and its triangles appended as one section of the model being built; the entity then draws
// by marking that section. Beside it the texture preload of the rebuild.
#pragma once

#include <cstdint>

struct Material;

// Fills the merge entries of the world mesh table (track/worldmesh.h); the world drawing's
// start-up calls it. Merged parts keep the lit meshes' vertex colours.
void InstallWorldMergeServices();
// The material a merge batch names by number; null for a number never handed out.
Material* MergeMaterial(int32_t id);
// Forgets the numbers (the materials are going: device reset, world freed).
void ResetMergeMaterials();
// The numbers handed out and not yet used up by a finished model.
int MergeMaterialCount();
