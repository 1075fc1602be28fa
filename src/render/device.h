// The renderer's graphics device layer: the adapters and their full-screen modes, device
// creation, display-mode changes and device loss, and the graphics card file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GfxSystem;
class GfxDevice;

// One full-screen mode of an adapter.
struct DisplayModeRecord {
    int width = 0, height = 0;
    uint32_t format = 0;  // device format code
    int reserved = 0;     // must be 0 for the mode to be chosen
    int is16Bit = 0;      // 1 for R5G6B5 or X1R5G5B5
    int refresh = 0;      // Hz, 0 = the adapter's default
};

struct AdapterRecord {
    char description[128] = {};
    int isPrimary = 0;
    int canWindow = 0;  // can render in a window
    std::vector<DisplayModeRecord> modes;
    int desktopKnown = 0;  // the desktop mode below is valid
    DisplayModeRecord desktop;
};

// What the device is created or changed with.
struct DeviceRequest {
    int width = 0, height = 0;
    int windowed = 1;
    int antialiasing = 0;
};

extern std::vector<AdapterRecord> Adapters;
extern int AdapterIndex;             // the adapter in use
extern DeviceRequest DeviceWanted;   // handed over before CreateGraphicsDevice
extern DeviceRequest DeviceCreated;  // what the device runs with (antialiasing, windowed)
extern GfxSystem* GraphicsSystem;
extern GfxDevice* Device;                            // null while there is none
extern int DeviceSurfaceWidth, DeviceSurfaceHeight;  // back buffer in pixels
extern uint32_t BackBufferFormat;
extern int NewBackBufferFormat;  // set when the back-buffer format changed
extern int OptionalCapKept;      // InitGraphics kept the optional capability asked for
extern int DepthChoiceSettled;   // the depth-buffer choice InitGraphics settled on

// The graphics card file "card_cfg.txt".
extern int CardAdapterSelect;  // "Adapter Select "
extern int CardZbdSelect;      // "ZBD Select "
extern int CardSimpleTrack;    // "Simple Track "
void ReadCardConfig();
void WriteCardConfig();

// Creates the graphics system and lists the adapters and modes: 0 success, -1 no graphics
// system, -2 no usable screen mode.
int InitGraphics(int windowed, int depthChoice, int adapterChoice);
// The same on a system the caller made (the null system in tests); -1 for no system.
int InitGraphicsOn(std::unique_ptr<GfxSystem> system, int depthChoice, int adapterChoice);
// Creates the device for the window with DeviceWanted; 0 on success (logs "Can't Create
// Device" on failure).
int CreateGraphicsDevice(void* window, int reserved, int modeIndex);
// Releases every graphics resource, the device and the system.
void ShutdownGraphics();
// Resizes, changes the mode and resets the device.
void ChangeDisplayMode(int width, int height, int modeIndex, int windowed, int antialiasing);
// 0 while the device is lost (after a short wait), 1 when drawing may go on.
int CheckDeviceLost();
