// Stand-ins for services of the renderer that is not built yet. Each does only the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer replace
// this file. The device layer lives in render/device, the frame's scene in render/frame and
// the colour packers in render/colour.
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

void ReadCardConfig() {}
void WriteCardConfig() {}

void ClearRenderTextures() {}
void SaveScreenshot() {}

int LodBiasClass = 255;
// Without the cache the states go straight to the device.
void SetStageStateCached(uint32_t stage, uint32_t state, uint32_t value)
{
    if (Device)
        Device->SetTextureStageState(stage, state, value);
}
void FlushStateCache() {}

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
int batchVertices = 0;
float viewTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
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
