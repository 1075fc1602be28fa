// The frame loop and the program-wide timing and random state.
//
// Each frame turns real time into game time (GameTimeMs, which the race counts its 0.01 s
// steps from), drives the current screen, draws and presents, takes the window's messages
// and carries out the display requests that keys, window messages and outside programs only
// set. Real time comes from TimeMs (platform/os/clock.h), so tests run the loop on a manual
// clock.
#pragma once

#include "core/gametime.h"
#include "core/random.h"

#include <cstdint>

#include "app/cmdline.h"  // GraphicsWanted, DedicatedLevel, StartMode
#include "ui/screen.h"    // the window size and interface metrics the loop writes

struct Screen;

// ---- Timing ----
extern uint32_t FrameTimeNow;         // clock ms at this frame
extern uint32_t FramePrevTime;        // clock ms at the previous frame
extern float GameTimeCarry;           // fraction of a ms carried while GameSpeed < 0.9
extern int32_t ClockTrim;             // -50..50 ms per 5000 ms, set by the multiplayer time control
extern int32_t ClockTrimPeriods[51];  // entry k: round(5000 / k), halves to even
extern uint32_t LastTrimQuotient;
extern int MenuMinFrameMs;  // minimum frame time in menus: 25 (10 while pings are measured)

// ---- Random generators: x = (5x + 1) mod 65536 ----

// ---- Program state ----
extern int LeaveMainLoop;
extern Screen* CurrentScreen;

// ---- Deferred display requests: set anywhere, acted on after the frame is presented ----
extern int FullScreenModeRequest;  // mode index, -1 none
extern int WindowedRequest;
extern int ResizeRequest;
extern int ControllerRestartRequest;
extern int ScreenshotRequest;

// ---- Interface metrics of the frame (the window size and pixel sizes are the toolkit's,
// ui/screen.h) ----
extern float InterfaceTextScale;

// Local and UTC clock of the displays, refreshed one of the two per second.
struct ClockTexts {
    int localHour, localMinute;
    int utcHour, utcMinute;
    int nextIsUtc;
    uint32_t lastRefresh;
};
extern ClockTexts Clocks;

// Fills ClockTrimPeriods.
void FillClockTrimPeriods();
// Minimum frame time of this frame in ms.
int FrameMinimumMs();
// Steps 2 and 3 of a frame: measures the real time and sleeps to the minimum frame time.
void FrameMeasureTime();
// Steps 5 to 8: FrameGameMs from FrameRealMs, GameSpeed, the carry and the clock trim, and
// adds it to GameTimeMs.
void FrameAdvanceGameTime();
// Game time, frame time and carry back to the loop's start (the last start-up step).
void FrameTimingStart();
// One pass of the frame loop.
void RunFrame();
// Runs frames until LeaveMainLoop.
void RunFrameLoop();

// Asks the frame loop to restart the controllers and head tracker.
void RequestControllerRestart();
