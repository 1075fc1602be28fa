// Stand-ins for services of the renderer that is not built yet. Each does only the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer replace
// this file. The device layer lives in render/device, the state cache in render/statecache,
// the batch pools in render/batch, the generated vertex programs in render/shaders, the frame
// start and screenshots in render/frame, the colours in render/colour, textures in
// render/textures and render/pictures, materials and fog in render/materials and the 3D view in
// render/view, render models in render/rendermodel and their shadowed draw in
// render/modelshadow.
#include "render/cardraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/device.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/shadows.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

void InitSinCos8() {}

int HumanModelLoad()
{
    return 1;
}

void HumanModelFree() {}
void HelmetsLoad() {}
void HelmetsFree() {}

void UpdateViewPlanes(float) {}

// Wheels, parts and helmets: not drawn yet.
#include "render/carparts.h"
#include "render/wheeldraw.h"

TextureRecord* HelmetTextureSlot = nullptr;

void DrawCarWheels(Car&, const FxTransform&, int32_t, int, int32_t, int32_t) {}
void DrawCarParts(Car&, int, int, int32_t, int, const FxVector&) {}
void DrawSuspension(Car&, int, int32_t, int32_t) {}
void DrawCarForces(Car&) {}
void UpdatePartAnims(Car&) {}
RenderModel* HelmetRenderModel()
{
    return nullptr;
}
ObjectHead* HelmetDrawable(int)
{
    return nullptr;
}
