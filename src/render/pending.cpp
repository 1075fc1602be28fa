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
#include "render/humans.h"
#include "render/shadows.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

void ClearRenderTextures() {}

void InitSinCos8() {}

// The picture's name is kept so that callers can tell which one is up. A name too long for a
// texture record is refused rather than cut into the name of another picture.
namespace {
char pictureName[TEXTURE_NAME_MAX + 1];
}

int PictureSelect(const char* name)
{
    if (!name) {
        pictureName[0] = 0;
        return 0;
    }
    if (std::strlen(name) > size_t(TEXTURE_NAME_MAX))
        return -1;
    std::snprintf(pictureName, sizeof pictureName, "%s", name);
    return 0;
}

const char* CurrentPictureName()
{
    return pictureName;
}

void SetCarShadowCaster(Car*, int index, int ground, int tag)
{
    if (index < 0 || index >= SHADOW_CASTERS)
        return;
    ShadowCaster& c = ShadowCasters[index];
    c = ShadowCaster{};
    c.small = uint8_t(ground ? 1 : 0);
    c.detailed = uint8_t(tag ? 1 : 0);
}

int HumanModelLoad()
{
    return 1;
}

void HumanModelFree() {}
void HelmetsLoad() {}
void HelmetsFree() {}

// The menus' background picture: none yet.
Material* BackgroundPictureMaterial()
{
    return nullptr;
}
int BackgroundPictureSuppressed = 0;

void UpdateViewPlanes(float) {}

#include "render/textures.h"

// The shared textures do not load the title logo yet, so there is none to load or free.
Material* TitleLogo = nullptr;
void LogoLoad() {}
void LogoFree()
{
    TitleLogo = nullptr;
}
