// The loaded world's device side around a change of its light scheme: everything the
// renderer holds is freed, then the world's materials, sky and merged meshes are made again
// for the new lighting.
#pragma once

// Frees the render tables (models, materials, textures, buffers) and makes the defaults
// again. What the loaded world keeps of them goes first (its merged meshes, its objects'
// level instances, its object definitions' shared instances, the merge's material list), so
// nothing of the world points into the freed tables.
void FreeWorldRenderTables();
// After FreeWorldRenderTables: the sky forgotten, the loaded world's environment and world
// materials bound anew and its meshes rebuilt with the selected scheme's lighting (its light
// maps too). The rebuild runs to its end here: during a race no loading screen steps it. A
// world still loading is left to its loader, which binds and builds all of it at its end.
void ReloadWorldRenderData();
