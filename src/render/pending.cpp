// Stand-ins for services of the renderer that is not built yet. Each does only the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer replace
// this file. The device layer lives in render/device, the state cache in render/statecache,
// the batch pools in render/batch, the generated vertex programs in render/shaders, the frame
// start in render/frame and the colour packers in render/colour.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}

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

void ClearRenderTextures() {}

void InitTextColours() {}

float DrawLodFactor = 1.0f;
void InitViewRecord(const int32_t*, const int32_t*, float, const float*) {}
void SetViewColours(uint32_t, uint32_t) {}
void InitSinCos8() {}

int LoadSharedTextures()
{
    return 1;
}

// The picture's name is kept so that callers can tell which one is up.
namespace {
char pictureName[64];
}

int PictureSelect(const char* name)
{
    if (!name)
        pictureName[0] = 0;
    else
        std::strncpy(pictureName, name, sizeof pictureName - 1);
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

int OverBright = 1;
int MultiTextureOn = 1;

#include "render/batch3d.h"

namespace {
float viewTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

void ResetViewTransform() {}
void SetViewTransform(const float matrix[16])
{
    for (int i = 0; i < 16; i++)
        viewTransform[i] = matrix[i];
}
const float* CurrentViewTransform()
{
    return viewTransform;
}

// Materials, textures and the view as the device layer, the pools and the frame start use
// them: no material, no texture, an untextured stage, the fixed projection and black ground.
Material* DefaultMaterial()
{
    return nullptr;
}
void CreateDefaultMaterial() {}
void ClearMaterials(int) {}
TextureRecord* MaterialTexture(const Material*)
{
    return nullptr;
}
int MaterialDoubled(const Material*)
{
    return 0;
}
int MaterialOwnFormat(const Material*)
{
    return 10;
}
int MaterialVertexFormat(int prelit, int reflection)
{
    return reflection ? 1 : prelit ? 10 : 4;
}
void SetFogMode(int) {}

void InitTextures() {}
void ClearTextures(int) {}
void ReleaseUnmanagedTextures() {}
void RecreateReleasedTextures() {}
void BindMaterialTexture(TextureRecord*, int stage)
{
    if (Device)
        Device->SetTexture(uint32_t(stage), nullptr);
}
GfxTexture* TextureDeviceTexture(TextureRecord*)
{
    return nullptr;
}
float LodBiasOfClass(int)
{
    return 0.0f;
}
GfxSurface* GpuSyncSurface(int)
{
    return nullptr;
}
Material* BackgroundPictureMaterial()
{
    return nullptr;
}
int BackgroundPictureSuppressed = 0;

void SetProjection(float, float, float, int, int) {}
void ResetWorldTransform() {}
uint32_t ViewGroundClearColour()
{
    return 0xFF000000u;
}
