// The in-race display pass, its modes and the centre message line.
#pragma once

// Per-frame layout values that screens set while they draw; the frame loop resets them.
extern float FirstFreeRowY;  // -1.0 at the start of a frame
extern int TopRowActive;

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
// The replay bar's position drag: a left press on the bar starts it (nonzero when the bar
// took the press); every mouse event during the drag goes to ReplayBarSeek.
struct MouseState;
extern int ReplayBarDragging;
int ReplayBarHit(const MouseState& mouse);
void ReplayBarSeek(const MouseState& mouse);
void HudClearDeferredDraw();
void MakeGauges();
// At the end of a session: viewed-car flags, dash speed, replay-bar flags, dash texture and
// message filter cleared.
void HudRaceExit();
// Resets the in-race displays for a new session.
void ResetHudState();
