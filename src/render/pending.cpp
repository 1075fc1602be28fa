// Stand-ins for services of the renderer that is not built yet. Each does the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer
// replace this file.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}

#include <cstring>

#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/objectmodel.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

std::vector<AdapterRecord> Adapters;
int AdapterIndex = 0;
DeviceRequest DeviceWanted;
DeviceRequest DeviceCreated;
GfxSystem* GraphicsSystem = nullptr;
GfxDevice* Device = nullptr;
int DeviceSurfaceWidth = 0, DeviceSurfaceHeight = 0;
uint32_t BackBufferFormat = 0;
int NewBackBufferFormat = 0;
int OptionalCapKept = 0;
int DepthChoiceSettled = 0;
int CardAdapterSelect = 0;
int CardZbdSelect = 0;
int CardSimpleTrack = 0;

void ReadCardConfig() {}
void WriteCardConfig() {}

int InitGraphics(int, int depthChoice, int)
{
    Adapters.clear();
    AdapterRecord a;
    std::strcpy(a.description, "default");
    a.isPrimary = 1;
    a.canWindow = 1;
    static const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
    for (const auto& s : sizes)
    {
        DisplayModeRecord m;
        m.width = s[0];
        m.height = s[1];
        m.is16Bit = 0;
        a.modes.push_back(m);
    }
    Adapters.push_back(a);
    AdapterIndex = 0;
    DepthChoiceSettled = depthChoice;
    return 0;
}

int CreateGraphicsDevice(void*, int, int)
{
    DeviceCreated = DeviceWanted;
    DeviceSurfaceWidth = DeviceWanted.width;
    DeviceSurfaceHeight = DeviceWanted.height;
    return 0;
}

void ShutdownGraphics()
{
    Adapters.clear();
}

void ChangeDisplayMode(int width, int height, int, int windowed, int antialiasing)
{
    DeviceCreated.width = DeviceSurfaceWidth = width;
    DeviceCreated.height = DeviceSurfaceHeight = height;
    DeviceCreated.windowed = windowed;
    DeviceCreated.antialiasing = antialiasing;
}

int CheckDeviceLost()
{
    return 1;
}

int SceneBegunThisFrame = 0;
int RenderTextureClearCount = 0;

void BeginFrame()
{
    SceneBegunThisFrame = 1;
}

void BeginFrameScene()
{
    SceneBegunThisFrame = 1;
}

void EndFrameScene() {}
void PresentFrame() {}
void ClearScreen() {}
void ClearRenderTextures() {}
void SaveScreenshot() {}

int LodBiasClass = 255;
void SetStageStateCached(uint32_t, uint32_t, uint32_t) {}
void FlushStateCache() {}

uint32_t PackColourAlpha(uint32_t argb)
{
    return argb;
}

uint32_t PackRgb565(uint32_t argb)
{
    return ((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F);
}

uint32_t PackRgb555(uint32_t argb)
{
    return ((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x03E0) | ((argb >> 3) & 0x001F);
}

PixelWriter CurrentPixelWriter = PackColourAlpha;
int PixelBits = 32;
PixelWriter ColourPacker = PackColourAlpha;

void InitTextColours() {}

float DrawLodFactor = 1.0f;
void InitViewRecord(const int32_t*, const int32_t*, float, const float*) {}
void SetViewColours(uint32_t, uint32_t) {}
void InitSinCos8() {}

int LoadSharedTextures()
{
    return 1;
}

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

void ObjectModelInit(ObjectModel* model)
{
    *model = ObjectModel();
}

int ObjectModelLoad(ObjectModel* model, const char*)
{
    model->loaded = 1;
    return 1;
}

void ObjectModelFree(ObjectModel* model)
{
    model->loaded = 0;
}

#include "render/materials.h"

int OverBright = 1;
int MultiTextureOn = 1;
