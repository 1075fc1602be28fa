// The track surface modulated by the light map: the road's triangles carry their place on the
// path (the second coordinate set of the lit meshes); where the world draws a section of a
// merged model that holds road, the same triangles are drawn again over it with the light
// map's texture, multiplying what is on the screen (twice over with the over-bright option,
// whose texels carry half the brightness; see render/lightmaps.h). The pass is pulled a
// little towards the eye so that it wins the depth test against the surface it covers, writes
// no depth, and its haze fades the modulation out with distance.
#pragma once

#include <cstdint>

struct LightMapList;
struct LitMesh;
struct RenderModel;

// A corner of a road triangle: world metres and the place on the path.
struct RoadLightVertex {
    float x, y, z;
    float along, across;
};

// The road triangles of a lit mesh (groups whose vertices all carry light places) become
// section `section` of the model's road light. Sections without road keep nothing.
void RoadLightAddSection(const RenderModel* model, int section, const LitMesh& mesh);
// Forgets everything kept for the model (freed, or a new model at the address of one freed).
void RoadLightFreeModel(const RenderModel* model);
// The section was marked for this frame's draw; RoadLightDrawMarked draws the marked road
// over the world with the current light map and clears the marks.
void RoadLightMark(const RenderModel* model, int section);
void RoadLightDrawMarked();
// The road groups of a lit mesh drawn on its own (not merged).
void RoadLightDrawLitMesh(const LitMesh& mesh);
// Triangles (three corners each) modulated by the list's textures. doubled: the texels carry
// twice the brightness, so the screen is multiplied by them once; otherwise twice. Nothing
// without textures. The blending, depth and fog states are put back as the world draw uses
// them.
void DrawRoadLight(const LightMapList& list, int doubled, const RoadLightVertex* corners,
                   int triangles);
// The light map the road is drawn with now: the world's, when its lit path holds a light
// image for the selected scheme (a flat stand-in map changes nothing and is not drawn).
const LightMapList* RoadLightList();
// The light pass on (1) or off (0, the road as the scheme alone lights it).
extern int RoadLightOn;
