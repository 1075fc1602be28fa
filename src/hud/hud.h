// The in-race display pass, its modes and the centre message line.
#pragma once

#include <cstdint>

#include "hud/inputdisplay.h"
#include "ui/buttons.h"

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
    int pendingAction = 0;    // 0 none, 1 join .. 6 end race
    int replayOos = 0;        // the replay went out of step
    int mouseCaptured = 0;    // the race screen holds the mouse
    int connPanelLarge = 0;   // the connections panel is drawn large this frame
    int voteKind = 0;         // a race vote or host decision: 1 end, 2 restart, 3 qualify
    int voteCountdown = 0;    // hundredths left of it, 0 none
    int wrongWayWarning = 0;  // the host warned the viewed car (-1 without an action, 1..3 kick,
                              // ban, spectate), 0 none
    int viewedRetired = 0;    // the viewed car has retired
};
extern HudRaceState HudRace;
// Actions of the race screen the displays start, filled at start-up.
struct HudRaceHookTable {
    int (*replaySeek)(int target, int pause) = nullptr;  // 0 accepted
    void (*setViewedCar)(Car* car) = nullptr;
    // The playing replay's first step and length; 0 when none plays.
    int (*replayRange)(int32_t* start, int32_t* length) = nullptr;
    // The options tab open over the race (0 none, 1 Audio .. 9 Misc); empty: none.
    int (*optionsTab)() = nullptr;
};
// The open options tab through HudRaceHooks (0 when the hook is empty).
int HudOptionsTab();
extern HudRaceHookTable HudRaceHooks;

// F9 to F12's information display: 0 none (at start), 1 wheel information, 2 wheel damage,
// 3 live settings, 4 pit instructions. Interface state only, never saved.
extern int InfoDisplayMode;
// Results display chosen with Ctrl+Tab: 0 no, 1 auto, 2 yes.
extern int ResultsMode;
// The panel over the race: 0 none, 1 the live car-information panels, 2 the engine sound
// editor (drawn by EngineEditorDraw; setting 0 closes it).
extern int HudPanelMode;
// Index of the viewed car in the race's position order, -1 when not found; each pass.
extern int HudViewedPosition;

// The top row's timed message and the one text queued behind it; times in ms.
struct TimedMessageRecord {
    char text[80];
    int codePage;
    int remainingMs;  // 0: none showing
    int warning;      // drawn red
    char queued[80];
    int queuedCodePage;
};
extern TimedMessageRecord TimedMessage;

// A lesson's hint line (the race information shows it); emptied at each session start.
extern char HintText[64];
// A skin just saved: shown once in the top row, then emptied.
extern char SkinSaveName[20];
// What the steering dial gets from the viewed car (radians).
extern SteerDialState HudSteerDial;
// Packed colours of the timing panel: 255, 255, 120 and 80, 80, 255.
extern uint32_t TimingColourA;
extern uint32_t TimingColourB;
// Flag texts stay up for 100 steps (one second) after their cause ends: set by the race
// information, counted down by the race screen every step.
extern int YellowFlagTimer;
extern int BlueFlagTimer;

// Shows a text in the top row for 4000 ms while the HUD draws that row this frame, else adds
// it to the message list in the colour (a MSG_COLOUR_ index).
void ShowTimedMessage(const char* text, int colour);
// The same for 1000 ms (the screenshot notice).
void ShowShortMessage(const char* text, int colour);
// Clears the warning flag, takes the language's code page and sets the time left (ms).
void StartMessageTimer(int milliseconds);
// A red notice for 8000 ms; while another message shows it waits in the queued slot and
// follows as soon as that one expires.
void ShowTimedWarning(const char* text);
// Copies a lesson hint (at most 63 characters).
void SetHintText(const char* text);
// Counts the two flag timers down by one simulation step.
void HudFlagTimersStep();

// What the last HUD pass decided: the start lights' side (0 none) and lit count, the map's
// side (0 none) and background (1 light), the gauges' result and whether the results table
// was wanted; the top row's text as drawn and its x (empty when the row was not drawn).
struct HudPassRecord {
    int lightsSide;
    int lightsLit;
    int mapSide;
    int mapLight;
    int gaugesShown;
    int resultsWanted;
    char topRow[96];
    float topRowX;
};
extern HudPassRecord HudPassLast;

// The HUD pass over the 3D view: viewed may be null; mode is the race screen's mode word;
// replayBar the race screen's replay-bar handler, null when the bar is not wanted.
void DrawRaceHud(Car* viewed, Car* own, int mode, Screen* screen, ButtonCallback replayBar);
// In place of the pass when no 3D scene is drawn: the frame rate and the race information.
void DrawFpsAndInfo(Car* viewed, Screen* screen);
// The big centred status text in colour; 1 when the status row is taken (a text drawn, or
// the HUD hidden), 0 when nothing needs showing.
int DrawStatusLine(uint32_t colour);

// The race information and the timing panel (raceinfo.cpp).
void RaceInfoText(Car* viewed);
// What the last RaceInfoText drew: the centre message and the small line below it (empty when
// not drawn), and the centre message's colour and code page.
struct RaceInfoRecord {
    char centre[96];
    uint32_t centreColour;
    int centreCodePage;
    char small[96];
};
extern RaceInfoRecord RaceInfoLast;
// The small centred line, unless a text entry is open.
void DrawInfoSmall(const char* text, uint32_t colour);
// One row of the timing panel: value drawn in the digital digits, label in the language.
struct TimingRow {
    char label[16];
    char value[24];  // already shifted into the digital glyphs
    uint32_t colour;
};
constexpr int TIMING_ROWS_MAX = 12;
// The panel as laid out for the viewed car: the HLVC line (empty when off), the rows, the
// lap counter and the position text (empty when not shown); shown 0 when nothing is drawn.
struct TimingPanelRecord {
    int shown;
    char hlvc[96];
    int rowCount;
    TimingRow rows[TIMING_ROWS_MAX];
    uint32_t rowColour;  // the colour the rows ended in, used by the lap counter
    char lapCounter[24];
    char position[40];
    int positionCodePage;
};
// The last panel TimingPanel laid out (kept for the race screen's tests and the pass).
extern TimingPanelRecord TimingPanelLast;
void BuildTimingPanel(const Car* viewed, TimingPanelRecord& out);
// Draws the panel and returns the y below it (at least its top + 0.15).
float TimingPanel(Car* viewed, float hudBottom);

// The race screen's use of the displays.
extern int ShowConnPanel;  // 0 hidden, 1 names, 2 full
extern int HudListPanel;   // the list panel shown (2: a list the mouse works in)
// A left click over the race that the next display pass takes (names list, panels).
extern int HudClickPending;
void HudClearDeferredDraw();
// At the end of a session: viewed-car flags, dash speed, replay-bar flags, dash texture and
// message filter cleared.
void HudRaceExit();
// Resets the in-race displays for a new session: steering dial, panel mode, viewed position,
// flag timers, the replay's out-of-step flag, the pending action, the hint and the colours.
void ResetHudState();
