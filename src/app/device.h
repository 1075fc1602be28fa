// The application side of the graphics device: starting it with the chosen size and mode,
// reporting its capabilities and lowering the settings it cannot honour, switching between
// full screen and a window and following resizes, the texture filter states, and the pixel
// writer of the back-buffer format. The device itself is the renderer's device layer
// (render/device.h); the frame loop calls the switches only between frames.
#pragma once

struct AdapterRecord;
struct GfxCaps;
struct DisplayModeRecord;

// Set while the device is created, released or changed: window painting does nothing and a
// switch only updates the settings.
extern int DeviceChanging;
// Set while the device exists.
extern int DeviceReady;
// Set by code that needs plain filtering once; SetTextureFilterStates clears it.
extern int PlainFilterOnce;
// What the capability report found.
extern int MaxTextureSize;  // texels
extern int CanDoShadows;
extern int CanDoDoubleTextures;  // MODULATE2X
extern int CanDoMultiTexture;
extern int CanDoDynamicTextures;
extern int CanDoCompressedTextures;
extern int MaxAnisotropy;

// Creates the device for the main window with FullScreenModeIndex; 0 on failure (logged).
int InitDevice();
void DeviceRelease();
// Takes the device's surface size when it differs from ScreenWidth x ScreenHeight.
void ScreenSizeCheck(const char* step);
// 0 when windowed display is possible; otherwise adds the reason to the message list and
// returns 1.
int CanWindow();
// The adapter in use; null without graphics.
AdapterRecord* CurrentAdapter();
// The adapter's mode at FullScreenModeIndex; null when there is none.
DisplayModeRecord* CurrentMode();
// Full screen in the adapter's mode at index: 1 done; 0 for an unknown index, or when the
// display refused the mode (the mode in use before is kept, with a message).
int GoFullScreen(int index);
int GoWindow();
int GoResize();
// Reads the capabilities and lowers the settings; returns whether compressed textures can be
// used.
int ReportGraphicsCaps();
// The decisions of ReportGraphicsCaps from a capability record and whether the adapter takes
// DXT1 and DXT3 textures.
int ApplyGraphicsCaps(const GfxCaps& caps, bool dxt1, bool dxt3);
void SetTextureFilterStates();
// 1 while the device is still lost; otherwise opens the scene, sets the filters and returns 0.
int RestoreLostDevice();
// Ends the frame's scene.
void DeviceEnd();
// Chooses the pixel writer for the back-buffer format and returns its name.
const char* PixelFormatName();
