// Stand-ins for services of the renderer that is not built yet. Each does the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer
// replace this file.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"
#include "platform/os/clock.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/humans.h"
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

// ---- Device layer: the GL system and device of platform/gfx ----
namespace {
std::unique_ptr<GfxSystem> systemOwner;
std::unique_ptr<GfxDevice> deviceOwner;
bool sceneOpen = false;

bool Is16BitFormat(uint32_t f)
{
    return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

DisplayModeRecord ModeRecord(const GfxDisplayMode& m)
{
    DisplayModeRecord r;
    r.width = int(m.Width);
    r.height = int(m.Height);
    r.format = m.Format;
    r.is16Bit = Is16BitFormat(m.Format) ? 1 : 0;
    r.refresh = int(m.RefreshRate);
    return r;
}

GfxPresentParams PresentParams(void* window, int width, int height, int modeIndex, int windowed,
                               int antialiasing)
{
    GfxPresentParams p = {};
    p.BackBufferWidth = uint32_t(width > 0 ? width : 1);
    p.BackBufferHeight = uint32_t(height > 0 ? height : 1);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    const AdapterRecord* a = AdapterIndex >= 0 && AdapterIndex < int(Adapters.size()) ? &Adapters[size_t(AdapterIndex)] : nullptr;
    if (!windowed && a && modeIndex >= 0 && modeIndex < int(a->modes.size()))
    {
        p.BackBufferFormat = a->modes[size_t(modeIndex)].format;
        p.FullScreen_RefreshRateInHz = uint32_t(a->modes[size_t(modeIndex)].refresh);
    }
    else if (a && a->desktopKnown)
    {
        p.BackBufferFormat = a->desktop.format;
    }
    p.BackBufferCount = 1;
    p.MultiSampleType = uint32_t(antialiasing);
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = windowed;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return p;
}

void TakeSurfaceOf(const GfxPresentParams& p)
{
    DeviceSurfaceWidth = int(p.BackBufferWidth);
    DeviceSurfaceHeight = int(p.BackBufferHeight);
    if (p.BackBufferFormat != BackBufferFormat)
    {
        BackBufferFormat = p.BackBufferFormat;
        NewBackBufferFormat = 1;
    }
}

void* deviceWindow = nullptr;
} // namespace

int InitGraphics(int, int depthChoice, int adapterChoice)
{
    std::string message;
    systemOwner = CreateGlSystem(&message);
    if (!systemOwner)
    {
        LogText(("Could not start graphics : " + message).c_str());
        return -1;
    }
    GraphicsSystem = systemOwner.get();
    Adapters.clear();
    uint32_t count = GraphicsSystem->GetAdapterCount();
    for (uint32_t i = 0; i < count; i++)
    {
        AdapterRecord a;
        GfxAdapterIdentifier id = {};
        if (GraphicsSystem->GetAdapterIdentifier(i, 0, &id) == D3D_OK)
            std::snprintf(a.description, sizeof a.description, "%.127s", id.Description);
        a.isPrimary = i == 0;
        GfxCaps caps = {};
        if (GraphicsSystem->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps) == D3D_OK)
            a.canWindow = (caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? 1 : 0;
        GfxDisplayMode desktop = {};
        if (GraphicsSystem->GetAdapterDisplayMode(i, &desktop) == D3D_OK)
        {
            a.desktopKnown = 1;
            a.desktop = ModeRecord(desktop);
        }
        uint32_t modes = GraphicsSystem->GetAdapterModeCount(i);
        for (uint32_t m = 0; m < modes; m++)
        {
            GfxDisplayMode mode = {};
            if (GraphicsSystem->EnumAdapterModes(i, m, &mode) == D3D_OK)
                a.modes.push_back(ModeRecord(mode));
        }
        Adapters.push_back(a);
    }
    AdapterIndex = adapterChoice >= 0 && adapterChoice < int(Adapters.size()) ? adapterChoice : 0;
    DepthChoiceSettled = depthChoice;
    OptionalCapKept = 0;
    if (Adapters.empty() || Adapters[size_t(AdapterIndex)].modes.empty())
        return -2;
    return 0;
}

int CreateGraphicsDevice(void* window, int, int modeIndex)
{
    if (!GraphicsSystem)
        return 1;
    GfxPresentParams p = PresentParams(window, DeviceWanted.width, DeviceWanted.height, modeIndex,
                                       DeviceWanted.windowed, DeviceWanted.antialiasing);
    int32_t r = GraphicsSystem->CreateDevice(uint32_t(AdapterIndex), D3DDEVTYPE_HAL, window,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &deviceOwner);
    if (r != D3D_OK || !deviceOwner)
    {
        LogText("Can't Create Device");
        return 1;
    }
    Device = deviceOwner.get();
    deviceWindow = window;
    DeviceCreated = DeviceWanted;
    TakeSurfaceOf(p);
    return 0;
}

void ShutdownGraphics()
{
    sceneOpen = false;
    deviceOwner.reset();
    Device = nullptr;
    systemOwner.reset();
    GraphicsSystem = nullptr;
    Adapters.clear();
}

void ChangeDisplayMode(int width, int height, int modeIndex, int windowed, int antialiasing)
{
    DeviceCreated.width = width;
    DeviceCreated.height = height;
    DeviceCreated.windowed = windowed;
    DeviceCreated.antialiasing = antialiasing;
    if (!Device)
        return;
    if (sceneOpen)
    {
        Device->EndScene();
        sceneOpen = false;
    }
    GfxPresentParams p = PresentParams(deviceWindow, width, height, modeIndex, windowed, antialiasing);
    if (Device->Reset(&p) != D3D_OK)
    {
        LogText("Reset:D");
        return;
    }
    TakeSurfaceOf(p);
}

int CheckDeviceLost()
{
    if (!Device)
        return 0;
    int32_t r = Device->TestCooperativeLevel();
    if (r == D3D_OK)
        return 1;
    if (r == D3DERR_DEVICENOTRESET)
    {
        GfxPresentParams p = PresentParams(deviceWindow, DeviceCreated.width, DeviceCreated.height, -1,
                                           DeviceCreated.windowed, DeviceCreated.antialiasing);
        return Device->Reset(&p) == D3D_OK ? 1 : 0;
    }
    SleepMs(50);
    return 0;
}

int SceneBegunThisFrame = 0;
int RenderTextureClearCount = 0;

void BeginFrame()
{
    if (SceneBegunThisFrame)
        return;
    SceneBegunThisFrame = 1;
    if (!Device || !CheckDeviceLost())
        return;
    if (!sceneOpen && Device->BeginScene() == D3D_OK)
        sceneOpen = true;
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void BeginFrameScene()
{
    SceneBegunThisFrame = 1;
    if (Device && !sceneOpen && Device->BeginScene() == D3D_OK)
        sceneOpen = true;
}

void EndFrameScene()
{
    if (Device && sceneOpen)
        Device->EndScene();
    sceneOpen = false;
}

void PresentFrame()
{
    EndFrameScene();
    if (Device)
        Device->Present();
}
// The frame is cleared to black: the scene opens with the clear.
void ClearScreen()
{
    BeginFrame();
}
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

#include "render/materials.h"

int OverBright = 1;
int MultiTextureOn = 1;

#include "render/batch3d.h"

namespace {
int batchVertices = 0;
float viewTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

void BeginBatch3D(Material*, int, int) { batchVertices = 0; }
int AddVertex3D(float, float, float, float, float, uint32_t) { return batchVertices++; }
void AddQuad3D(int, int, int, int) {}
void FlushBatch3D() { batchVertices = 0; }
void ResetViewTransform() {}
void SetViewTransform(const float matrix[16])
{
    for (int i = 0; i < 16; i++)
        viewTransform[i] = matrix[i];
}
const float* CurrentViewTransform() { return viewTransform; }
