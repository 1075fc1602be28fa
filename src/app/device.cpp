/*
 * Starts, switches and releases the graphics device and keeps the screen size, the view layout and
 * the graphics settings in step with what it really delivers. InitDevice copies the settings into
 * the renderer, creates the device and only then installs the drawing services. Later changes of
 * mode or size come from the frame loop's deferred requests and share one bracket: controllers
 * released where the window mode changes, DeviceChanging raised, the device changed, the real
 * surface size taken back, render textures and preload renewed. The capability report lowers
 * settings in Cfg, and the filter states are then set from those settings.
 */
#include "app/device.h"

#include <cstdio>

#include "app/config.h"
#include "app/frame.h"
#include "app/window.h"
#include "core/log.h"
#include "core/messages.h"
#include "hud/views.h"
#include "input/controllers.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/pictures.h"
#include "render/sharedtextures.h"
#include "render/sky.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/worlddraw.h"
#include "render/worldmaterials.h"
#include "track/lightmap.h"
#include "ui/fontrender.h"

int DeviceChanging = 0;
int DeviceReady = 0;
int PlainFilterOnce = 0;
// Starts as the upper limit and is only ever lowered by ApplyGraphicsCaps, so a device that
// reports 8192 still leaves 4096.
int MaxTextureSize = 4096;
int CanDoShadows = 0;
int CanDoDoubleTextures = 0;
int CanDoMultiTexture = 0;
int CanDoDynamicTextures = 0;
int CanDoCompressedTextures = 0;
int MaxAnisotropy = 2;

namespace {

const char* Can(bool yes)
{
    return yes ? "can" : "can't";
}

// Controllers are tied to the window; a mode change releases them and the frame loop
// restarts them afterwards.
void FreeControllersForChange()
{
    if (GraphicsWanted)
        ReleaseControllers();
}

// A quit with a code shows the closing screens over the "entry" background.
int ClosingScreensWanted()
{
    return QuitCode != 0 ? 1 : 0;
}

}  // namespace

int InitDevice()
{
    DeviceWanted.width = ScreenWidth;
    DeviceWanted.height = ScreenHeight;
    DeviceWanted.windowed = Windowed;
    DeviceWanted.antialiasing = Cfg.antialiasing;
    GraphicsState.fogOn = Cfg.hazeEffect;
    SkyResolution = Cfg.skyRes;
    GraphicsState.testShadows = Cfg.testShadows;
    GraphicsState.verticalSync = Cfg.verticalSync;
    for (int i = 0; i < 4; i++)
        TextureLodBias[i] = Cfg.mipBias[i];
    // Installed before the device is created, so the hook is already in place when the first frame
    // is drawn.
    LostDeviceRecoveryHook = RestoreLostDevice;
    DeviceChanging = 1;
    int failed = CreateGraphicsDevice(WindowNativeHandle(), 0, FullScreenModeIndex);
    DeviceChanging = 0;
    // On failure DeviceReady stays 0, so a later GoFullScreen or GoWindow only updates the
    // settings and touches no device.
    if (failed) {
        LogText("Could not initialise ZYNE");
        return 0;
    }
    DeviceReady = 1;
    // The track draws nothing until its drawing tables point at the renderer.
    InstallWorldDrawServices();
    InstallModelBinding();
    InstallFontRenderServices();
    InstallSharedTextureServices();
    ClosingScreensWantedHook = ClosingScreensWanted;
    InstallWorldMaterialServices();
    ModelBinding.compressedSkins = Cfg.localSkinsDds;
    // The surface may differ from the size asked for, so the real size is taken before the views
    // are laid out.
    ScreenSizeCheck("initialise graphics");
    ApplyViewLayout();
    RaiseWindow();
    return 1;
}

void DeviceRelease()
{
    DeviceChanging = 1;
    ShutdownGraphics();
    DeviceChanging = 0;
    DeviceReady = 0;
}

void ScreenSizeCheck(const char* step)
{
    // The device's surface is the authority: on a mismatch ScreenWidth and ScreenHeight follow it,
    // never the other way round, and the message names the step that caused it.
    if (DeviceSurfaceWidth == ScreenWidth && DeviceSurfaceHeight == ScreenHeight)
        return;
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", "Screen dimensions changed :", step ? step : "");
    AddMessage(text, MSG_COLOUR_ERROR);
    ScreenWidth = DeviceSurfaceWidth;
    ScreenHeight = DeviceSurfaceHeight;
}

AdapterRecord* CurrentAdapter()
{
    if (AdapterIndex < 0 || AdapterIndex >= int(Adapters.size()))
        return nullptr;
    return &Adapters[size_t(AdapterIndex)];
}

DisplayModeRecord* CurrentMode()
{
    AdapterRecord* a = CurrentAdapter();
    if (!a || FullScreenModeIndex < 0 || FullScreenModeIndex >= int(a->modes.size()))
        return nullptr;
    return &a->modes[size_t(FullScreenModeIndex)];
}

int CanWindow()
{
    AdapterRecord* a = CurrentAdapter();
    // Only adapter 0 may show a window. This is tested before the record is looked at, so an index
    // without a record gets this message too, unless it is 0.
    if (AdapterIndex != 0) {
        AddMessage("Can't go to window - not using the primary adapter", MSG_COLOUR_ERROR);
        return 1;
    }
    if (!a || !a->canWindow) {
        AddMessage("This adapter can't render in windowed mode", MSG_COLOUR_ERROR);
        return 1;
    }
    return 0;
}

int GoFullScreen(int index)
{
    AdapterRecord* a = CurrentAdapter();
    // A mode index from a stale setting or a request must name a mode of this adapter.
    if (!a || index < 0 || index >= int(a->modes.size()))
        return 0;
    const DisplayModeRecord mode = a->modes[size_t(index)];
    // The last good mode, taken back when the display refuses the new one.
    const int oldIndex = FullScreenModeIndex, oldWindowed = Windowed;
    const int oldWidth = ScreenWidth, oldHeight = ScreenHeight;
    const DisplayModeInfo oldInfo = ScreenInfo;
    FullScreenModeIndex = index;
    ScreenInfo.is16Bit = mode.is16Bit;
    ScreenInfo.refresh = mode.refresh;
    ScreenInfo.width = mode.width;
    ScreenInfo.height = mode.height;
    Windowed = 0;
    int refused = 0;
    // Without a usable device the call ends as a success with only the index, ScreenInfo and
    // Windowed changed; ScreenWidth and ScreenHeight keep their old values.
    if (!DeviceChanging && DeviceReady) {
        FreeControllersForChange();
        DeviceChanging = 1;
        ScreenWidth = mode.width;
        ScreenHeight = mode.height;
        ApplyWindowMode(0);
        // Everything set above is undone when the mode is refused, and the window mode is applied
        // a second time because the first call already followed the new settings.
        if (ChangeDisplayMode(mode.width, mode.height, index, 0, Cfg.antialiasing) != 0) {
            refused = 1;
            FullScreenModeIndex = oldIndex;
            Windowed = oldWindowed;
            ScreenInfo = oldInfo;
            ScreenWidth = oldWidth;
            ScreenHeight = oldHeight;
            ApplyWindowMode(0);
            char text[128];
            std::snprintf(text, sizeof text,
                          "Display mode %d x %d not available - previous mode kept", mode.width,
                          mode.height);
            AddMessage(text, MSG_COLOUR_ERROR);
        }
        // From here on both outcomes take the same path: the controllers were released in either
        // case and must be restarted, and the surface size may have changed even after a refusal.
        ScreenSizeCheck("go full screen");
        // RunFrame counts this down by one per frame and clears the render textures each time, so
        // the next two frames that draw both start with cleared ones.
        RenderTextureClearCount = 2;
        RestartPreload();
        DeviceChanging = 0;
        // This only sets a flag; RunFrame tests it after the deferred mode changes, so the restart
        // comes at the end of the same frame, once the window has settled.
        RequestControllerRestart();
    }
    ApplyViewLayout();
    ApplyCursorClip();
    return refused ? 0 : 1;
}

int GoWindow()
{
    if (CanWindow())
        return 0;
    Windowed = 1;
    if (DeviceReady && !DeviceChanging) {
        FreeControllersForChange();
        DeviceChanging = 1;
        ApplyWindowMode(0);
        int w = ScreenWidth, h = ScreenHeight;
        // The window decides the size here: its client area replaces the full-screen dimensions,
        // which stay in use only when the query fails.
        if (GetClientSize(&w, &h)) {
            ScreenWidth = w;
            ScreenHeight = h;
        }
        // Windowed display passes -1 as the mode index. FullScreenModeIndex itself is left alone,
        // so the last full-screen choice is remembered.
        ChangeDisplayMode(ScreenWidth, ScreenHeight, -1, 1, Cfg.antialiasing);
        ScreenSizeCheck("go to window");
        RenderTextureClearCount = 2;
        RestartPreload();
        DeviceChanging = 0;
        RequestControllerRestart();
    }
    ApplyViewLayout();
    ApplyCursorClip();
    return 1;
}

int GoResize()
{
    if (DeviceReady && !DeviceChanging) {
        int w = 0, h = 0;
        // In full screen the client size is ignored, as the chosen mode fixes the dimensions
        // there.
        if (GetClientSize(&w, &h) && Windowed) {
            // A minimised window stores 0 x 0 here, which makes RunFrame set NoDrawFrame and skip
            // drawing until a resize brings a real size back.
            ScreenWidth = w;
            ScreenHeight = h;
            // A minimised window has no client area: the device keeps its size.
            if (w != 0 && h != 0) {
                ChangeDisplayMode(w, h, -1, DeviceCreated.windowed, Cfg.antialiasing);
                ScreenSizeCheck("resize");
                RenderTextureClearCount = 2;
                RestartPreload();
            }
        }
        ApplyViewLayout();
    }
    ApplyCursorClip();
    return 0;
}

int ApplyGraphicsCaps(const GfxCaps& caps, bool dxt1, bool dxt3)
{
    // The smaller side counts, so that a square texture of this size always fits: 4096 x 2048
    // gives 2048.
    int size = int(caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth
                                                                : caps.MaxTextureHeight);
    LogPrintf("max texture size %d", size);
    // A reported size of 0 is ignored and the limit stays as it was.
    if (size > 0 && size < MaxTextureSize)
        MaxTextureSize = size;

    // Shadows need clamped addressing together with both colour blend factors; one missing bit
    // turns shadowMode off.
    CanDoShadows = (caps.TextureAddressCaps & D3DPTADDRESSCAPS_CLAMP) &&
                   (caps.SrcBlendCaps & D3DPBLENDCAPS_DESTCOLOR) &&
                   (caps.DestBlendCaps & D3DPBLENDCAPS_SRCCOLOR);
    LogPrintf("%s do shadows", Can(CanDoShadows));
    if (!CanDoShadows)
        Cfg.shadowMode = 0;

    // Doubled textures build on the shadow test, so a device without shadows loses OverBright as
    // well, even if it offers MODULATE2X.
    CanDoDoubleTextures = CanDoShadows && (caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE2X);
    LogPrintf("%s use 2x tex", Can(CanDoDoubleTextures));
    if (!CanDoDoubleTextures)
        OverBright = 0;

    CanDoMultiTexture = caps.MaxSimultaneousTextures > 1;
    LogPrintf("%s do multi tex", Can(CanDoMultiTexture));
    if (!CanDoMultiTexture)
        MultiTextureOn = 0;

    CanDoDynamicTextures = (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
    LogPrintf("%s use dynamic tex", Can(CanDoDynamicTextures));

    CanDoCompressedTextures = dxt1 && dxt3;
    LogPrintf("%s use compressed tex", Can(CanDoCompressedTextures));
    // Uncompressed textures take more memory, so half resolution is forced. This changes Cfg
    // itself, the record that WriteConfig saves.
    if (!CanDoCompressedTextures)
        Cfg.halfTexRes = 1;

    // The limit never falls below 2, so a mipFilter of 0, 1 or 2 passes unchanged; with a device
    // limit of 8, a setting of 16 becomes 8.
    MaxAnisotropy = int(caps.MaxAnisotropy) > 2 ? int(caps.MaxAnisotropy) : 2;
    if (Cfg.mipFilter > MaxAnisotropy)
        Cfg.mipFilter = MaxAnisotropy;

    // What the picture loads may ask of this device.
    PictureLoad.compressionSupported = CanDoCompressedTextures;
    // These are copied after the limits and settings above have been lowered, so the picture loads
    // see the final values.
    PictureLoad.maxTextureSize = MaxTextureSize;
    PictureLoad.halfTextureSize = Cfg.halfTexRes;
    // The DDS option: with compressed textures the track's pictures are converted once into
    // data\dds and loaded from there.
    PictureLoad.worldCompressed = CanDoCompressedTextures;
    return CanDoCompressedTextures;
}

int ReportGraphicsCaps()
{
    // Without a device or graphics system the result is 0 and no setting is lowered.
    if (!Device || !GraphicsSystem)
        return 0;
    GfxCaps caps = {};
    Device->GetDeviceCaps(&caps);
    uint32_t adapter = uint32_t(AdapterIndex);
    GfxDisplayMode desktop = {};
    GraphicsSystem->GetAdapterDisplayMode(adapter, &desktop);
    bool dxt1 = GraphicsSystem->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, desktop.Format, 0,
                                                  D3DRTYPE_TEXTURE, D3DFMT_DXT1) == D3D_OK;
    bool dxt3 = GraphicsSystem->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, desktop.Format, 0,
                                                  D3DRTYPE_TEXTURE, D3DFMT_DXT3) == D3D_OK;
    return ApplyGraphicsCaps(caps, dxt1, dxt3);
}

void SetTextureFilterStates()
{
    uint32_t mag = D3DTEXF_LINEAR, min = D3DTEXF_LINEAR, mip = D3DTEXF_POINT, aniso = 1;
    // Either flag overrides Cfg.mipFilter for a single call: linear filtering within a level, no
    // blending between levels. Both are cleared together, so the next call follows the setting
    // again.
    if (PlainFilterOnce || PlainFilterAfterReset) {
        PlainFilterOnce = 0;
        PlainFilterAfterReset = 0;
    } else if (Cfg.mipFilter == 1) {
        mip = D3DTEXF_LINEAR;
    } else if (Cfg.mipFilter >= 2) {
        mag = min = mip = D3DTEXF_ANISOTROPIC;
        // From 2 upwards the setting is itself the degree of anisotropy: 8 asks for 8. A setting
        // of 0 keeps the starting values above, and 1 only adds blending between mip levels.
        aniso = uint32_t(Cfg.mipFilter);
    }
    SetStageStateCached(0, D3DTSS_MAGFILTER, mag);
    SetStageStateCached(0, D3DTSS_MINFILTER, min);
    SetStageStateCached(0, D3DTSS_MIPFILTER, mip);
    SetStageStateCached(0, D3DTSS_MAXANISOTROPY, aniso);
    LodBiasClass = 255;  // the bias is set again with the next material
    FlushStateCache();
}

int RestoreLostDevice()
{
    // A zero from CheckDeviceLost means the device cannot be used yet, so no scene is opened and
    // no state is set.
    if (!CheckDeviceLost())
        return 1;
    BeginFrameScene();
    SetTextureFilterStates();
    return 0;
}

void DeviceEnd()
{
    EndFrameScene();
}

const char* PixelFormatName()
{
    // Clears the request that RunFrame tests each frame, so the writer is chosen once per format
    // change.
    NewBackBufferFormat = 0;
    const char* name = "unknown";
    switch (BackBufferFormat) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        name = BackBufferFormat == D3DFMT_A8R8G8B8 ? "A888" : "X888";
        CurrentPixelWriter = PackColourAlpha;
        PixelBits = 32;
        break;
    case D3DFMT_R5G6B5:
        name = "565";
        CurrentPixelWriter = PackRgb565;
        PixelBits = 16;
        break;
    case D3DFMT_X1R5G5B5:
        name = "X555";
        CurrentPixelWriter = PackRgb555;
        PixelBits = 16;
        break;
    // An unlisted format keeps the previous pixel writer and PixelBits and is reported as
    // "unknown"; ColourPacker is set in every case.
    default: break;
    }
    ColourPacker = PackColour;
    return name;
}
