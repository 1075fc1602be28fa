// Frame start (with the wait for the graphics processor and the lost-device recovery), the
// clear modes of the screens, and screenshots of the back buffer.
#pragma once

#include <cstdint>

#include "render/batch.h"

extern int SceneBegunThisFrame;  // the frame has begun (set by GpuSync)
// Non-zero while nothing can be drawn this frame (the lost-device recovery's sticky result).
// The application clears both at the start of each frame.
extern int DrawingSuspended;
extern int RenderTextureClearCount;  // frames left in which render textures are cleared

// The "Lag Prevent " option: the frame start waits until the processor finished the frame
// before.
extern int LagPreventOn;
// How far the interface reaches past -1..1 on wide screens, and the share of the background
// picture's height the screen shows; the application works them out each frame.
extern float ScreenMarginX, ScreenMarginY;
extern float PictureAspect;

// The application's recovery from a lost device: non-zero while drawing stays suspended;
// when it may go on, it opens the scene. Empty: the device check and the scene alone.
extern int (*LostDeviceRecoveryHook)();

// Clear modes: 0 and 1 black with the background picture, 2 nothing, 3 the view's ground
// colour. A stack of 16 entries whose entry 0 stays.
constexpr int CLEAR_STACK_SIZE = 16;
void PushClearMode(int mode);
void PopClearMode();
// A mode-1 entry on top stays on top.
void PushClearModeKeepTop(int mode);
void PopClearModeKeepTop();
int ClearModeTop();
int ClearModeCount();  // entries pushed above the base
int ClearModeAt(int index);
void ResetClearModes();

void GpuSync();
// Unless the frame has begun: the sync, the recovery and a black clear of target and depth.
void BeginFrame();
// Clears the frame by the current clear mode.
void ClearScreen();
// Clears the mirror and dashboard render textures to black.
void ClearRenderTextures();

// Saves the back buffer as a BMP file; 0 or the device's error (with a message line).
int32_t SaveBackBuffer(const char* path);
// Who asked for the next screenshot: an outside client's number 0..7 with the name it asked
// for, or 8 and above for the user.
constexpr int SCREENSHOT_USER = 8;
constexpr int SCREENSHOT_NAME_SIZE = 32;
extern int ScreenshotClient;
extern char ScreenshotClientName[SCREENSHOT_NAME_SIZE];
// Told of a client's screenshot: 0 saved (name is the name used), 3 failed or refused.
extern void (*ScreenshotReplyHook)(int client, const char* name, int result);
// Shows the path of a user's screenshot for a moment.
extern void (*ScreenshotShownHook)(const char* path);
// A plain file stem: 1..31 characters, a plain file name (IsPlainFileName) that does not
// start with '.'.
bool IsPlainFileStem(const char* name);
// Saves the screenshot the frame was asked for (the user's under "zyn_%.8d" with the next
// number not already taken, which advances *shotCounter); 0 or an error.
int SaveScreenshot(int* shotCounter);
