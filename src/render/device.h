// The renderer's graphics device layer: the graphics system and its adapters with their
// full-screen modes and depth formats, the graphics card file, the present parameters, the
// device with its default states, the release and restore of device resources around a
// reset, the cache of square depth surfaces for drawing into textures, and shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"

// One full-screen mode of an adapter.
struct DisplayModeRecord {
    int width = 0, height = 0;
    uint32_t format = 0;       // display and back-buffer format
    int reserved = 0;          // must be 0 for the mode to be chosen
    int is16Bit = 0;           // 1 for R5G6B5 or X1R5G5B5
    int refresh = 0;           // Hz, 0 = the adapter's default
    uint32_t behaviour = 0;    // device creation flags: mixed or software vertex processing
    uint32_t depthFormat = 0;  // chosen by PickDepthFormat
    int aspectClass = 2;       // 0 one 4:3 or 5:4 screen, 1 three of them side by side, 2 other
};

constexpr int MAX_ADAPTERS = 8;
constexpr int MIN_MODE_WIDTH = 640, MIN_MODE_HEIGHT = 480;

struct AdapterRecord {
    char description[512] = {};
    int isPrimary = 0;
    int canWindow = 0;              // can render in a window
    int hardwareVertexShading = 0;  // vertex shaders 1.1 and hardware transform and lighting
    int ordinal = 0;
    GfxCaps caps = {};
    std::vector<DisplayModeRecord> modes;
    int currentMode = 0;   // the full-screen mode in use
    int desktopKnown = 0;  // the desktop mode below is valid
    DisplayModeRecord desktop;
};

// What the device is created or changed with.
struct DeviceRequest {
    int width = 0, height = 0;
    int windowed = 1;
    int antialiasing = 0;  // wanted multisample type 0..16
};

// Depth classes: 0 15-bit, 1 16-bit, 2 24-bit, 3 32-bit; -1 lets InitGraphics choose.
constexpr int DEPTH_CLASSES = 4;

struct GraphicsStateRecord {
    int stage = 0;  // 0 nothing, 1 the system exists, 2 the device exists
    void* window = nullptr;
    int fogOn = 0;        // the haze option: linear vertex fog
    int testShadows = 0;  // read by the shadow drawing
    int verticalSync = 0;
    int hardwareVertexWanted = 0;
    int depthClass = -1;  // the class chosen once InitGraphics ran
    int depthClassAvailable[DEPTH_CLASSES] = {};
    int lockableBackBuffer = 0;
    GfxPresentParams presentParams = {};
    GfxCaps deviceCaps = {};
    GfxSurface* backBufferSurface = nullptr;
    GfxSurface* depthSurface = nullptr;
    GfxSurface* offscreenTarget = nullptr;  // bound by BindRenderTarget, none on the back buffer
    int savedWidth = 0, savedHeight = 0;    // window size kept while a target is bound
};
extern GraphicsStateRecord GraphicsState;

extern std::vector<AdapterRecord> Adapters;
extern int AdapterIndex;             // the adapter in use
extern DeviceRequest DeviceWanted;   // handed over before CreateGraphicsDevice
extern DeviceRequest DeviceCreated;  // what the device runs with
extern GfxSystem* GraphicsSystem;
extern GfxDevice* Device;                            // null while there is none
extern int DeviceSurfaceWidth, DeviceSurfaceHeight;  // current target in pixels
extern uint32_t BackBufferFormat;
extern int NewBackBufferFormat;  // set when the back-buffer format changed
extern int OptionalCapKept;      // hardware vertex processing stays wanted
extern int DepthChoiceSettled;   // the depth class InitGraphics settled on

// The graphics card file "card_cfg.txt".
extern int CardAdapterSelect;  // "Adapter Select " 0..7
extern int CardZbdSelect;      // "ZBD Select " -1..3
extern int CardSimpleTrack;    // "Simple Track " 0..2
constexpr const char* CARD_CONFIG_FILE = "card_cfg.txt";
void ReadCardConfig();
void WriteCardConfig();
// The same over a path (tests).
void ReadCardConfigFrom(const char* path);
bool WriteCardConfigTo(const char* path);
// The reader over the file's bytes (defaults first, then the keys found).
void ReadCardConfigText(const char* data, size_t size);

// Creates the graphics system and lists the adapters and modes: 0 done (also when already
// done), -1 no graphics system, -2 no adapter with a usable mode.
int InitGraphics(int hardwareVertexWanted, int depthClass, int adapterIndex);
// The same on a system the caller made (the null system in tests); -1 for no system.
int InitGraphicsOn(std::unique_ptr<GfxSystem> system, int depthClass, int adapterIndex,
                   int hardwareVertexWanted = 1);
int EnumAdapters(int adapterIndex);
bool PickDepthFormat(uint32_t ordinal, uint32_t format, uint32_t* depthFormat);
bool ConfirmDeviceMode(const GfxCaps& caps, uint32_t behaviour, uint32_t format);
constexpr uint32_t VersionCode(uint32_t major, uint32_t minor)
{
    return (major & 0xFFFFFFu) * 256u + minor;
}
// The order of kept modes: width, height ascending, format code descending, refresh ascending.
bool CompareModes(const GfxDisplayMode& a, const GfxDisplayMode& b);
int AspectClass(uint32_t width, uint32_t height);

void FillPresentParams(int lockableBackBuffer);
// Creates the device with DeviceWanted; a modeIndex of -1 keeps the adapter's current mode.
// 0, or -1 (logs "Can't Create Device").
int CreateGraphicsDevice(void* window, int lockableBackBuffer, int modeIndex);
// Resets the device into the mode (modeIndex -1: the adapter's current one); nothing when it
// is the mode in use. 0 done (a lost device takes it when it is reset again); -1 when the
// display refused it and the device went back to the mode it had.
int ChangeDisplayMode(int width, int height, int modeIndex, int windowed, int antialiasing);
void ResetDevice();
// 1 when drawing may go on, 0 when the frame must be skipped.
int CheckDeviceLost();
void ReleaseDeviceResources();
void RestoreDeviceResources();
void ShutdownGraphics();

void InitRenderDefaults();
void FreeRenderResources();
// Drops everything loaded; with recreate the default material, texture and the pools are
// made again.
void FreeRenderTables(int recreate);

// A square D16 depth surface of the width (0: the swap chain's), none when it cannot be made.
GfxSurface* GetDepthSurface(int width);
void FreeDepthSurfaces();
int DepthSurfaceCount();
