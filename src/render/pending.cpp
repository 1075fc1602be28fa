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
#include "render/humans.h"
#include "render/shadows.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

int HumanModelLoad()
{
    return 1;
}

void HumanModelFree() {}

void UpdateViewPlanes(float) {}

// The car parts and the driver: not drawn yet.
#include "render/carparts.h"

void DrawCarParts(Car&, int, int, int32_t, int, const FxVector&) {}
void UpdatePartAnims(Car&) {}
