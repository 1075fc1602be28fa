// The in-race display pass, its modes and the centre message line.
#pragma once

#include <cstdint>

struct Car;
struct Screen;

// Per-frame layout values that screens set while they draw; the frame loop resets them.
extern float FirstFreeRowY;  // -1.0 at the start of a frame
extern int TopRowActive;

// 1 the full display (initial), 0 reduced, 2 nothing drawn over the race.
extern int HudLevel;
// The right end left to bottom-row items (the race screen sets 1.0 every frame; the pedal bars
// and the connections panel lower it) and the view's top and bottom edges (-1 and 1, or -0.75
// and 0.75 while the view is letterboxed).
extern float HudRightEdge;
extern float HudTop;
extern float HudBottom;

// What the displays read of the race screen, which sits beside them: the race screen fills it
// every frame before it draws.
struct HudRaceState {
    Car* viewedCar = nullptr;  // null while no car is viewed
    Car* ownCar = nullptr;
    Screen* screen = nullptr;  // the race screen's screen: its child is a menu or dialog over it
    int modeWord = 0;          // the race screen's mode (3 and 4 colour the map)
    int viewMode = 0;          // 0 follow, 1 heli, 2 external, 3 in car, 4 custom
    int externalCamera = 0;    // an external camera is active
    int letterboxed = 0;       // the 3D view is letterboxed this frame
    float frameRate = 0.0f;    // frames per second
    int watchOnly = 0;         // a replay plays or the screen only watches
    int replayPaused = 0;
    int seeking = 0;  // a replay seek is in progress, to seekTarget
    int seekTarget = 0;
    int pendingAction = 0;   // 0 none, 1 join .. 6 end race
    int replayOos = 0;       // the replay went out of step
    int mouseCaptured = 0;   // the race screen holds the mouse
    int connPanelLarge = 0;  // the connections panel is drawn large this frame
    int optionsTab = 0;      // the options tab open over the race (0 none, 5 Display)
};
extern HudRaceState HudRace;
// Actions of the race screen the displays start, filled at start-up.
struct HudRaceHookTable {
    int (*replaySeek)(int target, int pause) = nullptr;  // 0 accepted
    void (*setViewedCar)(Car* car) = nullptr;
    // The playing replay's first step and length; 0 when none plays.
    int (*replayRange)(int32_t* start, int32_t* length) = nullptr;
};
extern HudRaceHookTable HudRaceHooks;

// In-race display mode chosen with F9 to F12 (0 hidden, 1 to 4).
extern int InfoDisplayMode;
// 1 while the in-race interface is shown.
extern int HudShown;
// The race screen's flag that hides the panels.
extern int HudPanelHide;
// Results display chosen with Ctrl+Tab: 0 no, 1 auto, 2 yes.
extern int ResultsMode;
// The panel over the race: 0 none, 1 the live car-information panels, 2 the engine sound
// editor (drawn by EngineEditorDraw; setting 0 closes it).
extern int HudPanelMode;

// Shows a text in the centre message line for 4000 ms (or in the message list when that line
// is off).
void ShowTimedMessage(const char* text);

// The race screen's use of the displays.
extern int ShowConnPanel;  // 0 hidden, 1 names, 2 full
extern int HudListPanel;   // the list panel shown (2: a list the mouse works in)
// A left click over the race that the next display pass takes (names list, panels).
extern int HudClickPending;
void HudClearDeferredDraw();
// At the end of a session: viewed-car flags, dash speed, replay-bar flags, dash texture and
// message filter cleared.
void HudRaceExit();
// Resets the in-race displays for a new session.
void ResetHudState();
