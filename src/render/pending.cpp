// Stand-ins for services of the renderer that is not built yet. Each does only the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer replace
// this file. The device layer lives in render/device, the state cache in render/statecache,
// the batch pools in render/batch, the generated vertex programs in render/shaders, the frame
// start and screenshots in render/frame, the colours in render/colour, textures in
// render/textures and render/pictures, materials and fog in render/materials and the 3D view in
// render/view, render models in render/rendermodel and their shadowed draw in
// render/modelshadow.
#include "render/view.h"

void UpdateViewPlanes(float) {}

#include "render/cardraw.h"

int DrawCarsAsExternal = 0;
