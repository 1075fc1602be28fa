// Stand-ins for services of the renderer that is not built yet. Each does only the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer replace
// this file. The device layer lives in render/device, the state cache in render/statecache,
// the batch pools in render/batch, the generated vertex programs in render/shaders, the frame
// start and screenshots in render/frame, the colours in render/colour, textures in
// render/textures and render/pictures, materials and fog in render/materials and the 3D view in
// render/view, render models in render/rendermodel and their shadowed draw in
// render/modelshadow.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}

// Cars are not drawn yet, so none asks for a shadow; a caster filled for one has no parts
// and darkens nothing.
CarShadowRequest CarShadowRequests(const Car&)
{
    return {};
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/device.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/shadows.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

void InitSinCos8() {}

void SetCarShadowCaster(Car*, int index, int ground, int tag)
{
    if (index < 0 || index >= SHADOW_CASTERS)
        return;
    ShadowCaster& c = ShadowCasters[index];
    c = ShadowCaster{};
    c.small = uint8_t(ground ? 1 : 0);
    c.detailed = uint8_t(tag ? 1 : 0);
}

void HelmetsLoad() {}
void HelmetsFree() {}

void UpdateViewPlanes(float) {}

// Car drawing, wheels, parts and helmets: the car is not drawn yet.
#include "render/wheeldraw.h"

int CarWorldLighting = 1;
int ForceDisplay = 0;
float CarLodScale = 1.0f, CarZoomScale = 1.0f;
int SteeringWheelMarker = 0;
TextureRecord* HelmetTextureSlot = nullptr;

void CarLighting::ApplyModelConstants() {}
void CarDraw(Car&, int, int32_t*, const uint8_t*, int) {}
void CarDrawAlpha(Car&, int) {}
void DrawCarWheels(Car&, const FxTransform&, int32_t, int, int32_t, int32_t) {}
void CarDrawListAddPart(Car&, ObjectHead&) {}
void CarDrawListAddHelmet(Car&, const FxTransform&, int) {}
RenderModel* HelmetRenderModel()
{
    return nullptr;
}
ObjectHead* HelmetDrawable(int)
{
    return nullptr;
}
