// Stand-ins for services of the renderer that is not built yet. Each does only the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer replace
// this file. The device layer lives in render/device, the frame's scene in render/frame, the
// colours in render/colour, textures in render/textures and render/pictures, materials and fog
// in render/materials and the 3D view in render/view.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}

#include <cstdio>
#include <cstring>

#include "platform/gfx/device.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

void ReadCardConfig() {}
void WriteCardConfig() {}

void ClearRenderTextures() {}
void SaveScreenshot() {}

// Without the cache the states go straight to the device.
void SetStageStateCached(uint32_t stage, uint32_t state, uint32_t value)
{
    if (Device)
        Device->SetTextureStageState(stage, state, value);
}
void SetRenderStateCached(uint32_t state, uint32_t value)
{
    if (Device)
        Device->SetRenderState(state, value);
}
void FlushStateCache() {}

void InitSinCos8() {}

int LoadSharedTextures()
{
    return 1;
}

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

int HumanModelLoad()
{
    return 1;
}

void HumanModelFree() {}
void HelmetsLoad() {}
void HelmetsFree() {}

#include "render/materials.h"

Material* BoundMaterial = nullptr;

#include "render/batch3d.h"

namespace {
int batchVertices = 0;
}  // namespace

void BeginBatch3D(Material*, int, int)
{
    batchVertices = 0;
}
int AddVertex3D(float, float, float, float, float, uint32_t)
{
    return batchVertices++;
}
void AddQuad3D(int, int, int, int) {}
void FlushBatch3D()
{
    batchVertices = 0;
}
void SetViewportRect(int x, int y, int width, int height)
{
    if (!Device || width <= 0 || height <= 0)
        return;
    GfxViewport v{uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    Device->SetViewport(&v);
}
