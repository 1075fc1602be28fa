// The renderer's graphics device layer over platform/gfx: the adapters and their modes, the
// device with its back buffer, display-mode changes and recovery from a lost device.
#include "render/device.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "core/log.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"
#include "platform/os/clock.h"
#include "render/frame.h"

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

namespace {
std::unique_ptr<GfxSystem> systemOwner;
std::unique_ptr<GfxDevice> deviceOwner;
void* deviceWindow = nullptr;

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

// A full-screen device takes the format and refresh of the chosen mode; a windowed one the
// desktop's format, X8R8G8B8 when that is unknown.
GfxPresentParams PresentParams(void* window, int width, int height, int modeIndex, int windowed,
                               int antialiasing)
{
    GfxPresentParams p = {};
    p.BackBufferWidth = uint32_t(width > 0 ? width : 1);
    p.BackBufferHeight = uint32_t(height > 0 ? height : 1);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    const AdapterRecord* a = AdapterIndex >= 0 && AdapterIndex < int(Adapters.size())
                                 ? &Adapters[size_t(AdapterIndex)]
                                 : nullptr;
    if (!windowed && a && modeIndex >= 0 && modeIndex < int(a->modes.size())) {
        p.BackBufferFormat = a->modes[size_t(modeIndex)].format;
        p.FullScreen_RefreshRateInHz = uint32_t(a->modes[size_t(modeIndex)].refresh);
    } else if (a && a->desktopKnown) {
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
    if (p.BackBufferFormat != BackBufferFormat) {
        BackBufferFormat = p.BackBufferFormat;
        NewBackBufferFormat = 1;
    }
}
}  // namespace

int InitGraphics(int, int depthChoice, int adapterChoice)
{
    std::string message;
    std::unique_ptr<GfxSystem> system = CreateGlSystem(&message);
    if (!system) {
        LogText(("Could not start graphics : " + message).c_str());
        return -1;
    }
    return InitGraphicsOn(std::move(system), depthChoice, adapterChoice);
}

int InitGraphicsOn(std::unique_ptr<GfxSystem> system, int depthChoice, int adapterChoice)
{
    if (!system)
        return -1;
    systemOwner = std::move(system);
    GraphicsSystem = systemOwner.get();
    Adapters.clear();
    uint32_t count = GraphicsSystem->GetAdapterCount();
    for (uint32_t i = 0; i < count; i++) {
        AdapterRecord a;
        GfxAdapterIdentifier id = {};
        if (GraphicsSystem->GetAdapterIdentifier(i, 0, &id) == D3D_OK)
            std::snprintf(a.description, sizeof a.description, "%.127s", id.Description);
        a.isPrimary = i == 0;
        GfxCaps caps = {};
        if (GraphicsSystem->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps) == D3D_OK)
            a.canWindow = (caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? 1 : 0;
        GfxDisplayMode desktop = {};
        if (GraphicsSystem->GetAdapterDisplayMode(i, &desktop) == D3D_OK) {
            a.desktopKnown = 1;
            a.desktop = ModeRecord(desktop);
        }
        uint32_t modes = GraphicsSystem->GetAdapterModeCount(i);
        for (uint32_t m = 0; m < modes; m++) {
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
    if (r != D3D_OK || !deviceOwner) {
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
    deviceOwner.reset();
    Device = nullptr;
    // With the device gone this only forgets the open scene.
    EndFrameScene();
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
    EndFrameScene();
    GfxPresentParams p =
        PresentParams(deviceWindow, width, height, modeIndex, windowed, antialiasing);
    if (Device->Reset(&p) != D3D_OK) {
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
    if (r == D3DERR_DEVICENOTRESET) {
        GfxPresentParams p = PresentParams(deviceWindow, DeviceCreated.width, DeviceCreated.height,
                                           -1, DeviceCreated.windowed, DeviceCreated.antialiasing);
        return Device->Reset(&p) == D3D_OK ? 1 : 0;
    }
    // Still lost: wait a little before the frame loop asks again.
    SleepMs(50);
    return 0;
}
