// The main window and its input: modifier and key states that any code may poll, keys and
// characters for the active screen, the mouse record for its mouse operation, requests that
// the frame loop carries out at the end of the frame, and the file hand-over message of a
// second copy.
//
// Every handler runs on the main thread from the frame loop's message pump (or from
// InjectKeyPress), so a change here is seen by the next frame.
#pragma once

#include <cstdint>

#include "app/quit.h"
#include "core/session.h"
#include "ui/screen.h"  // MouseState, the modifier and mouse states, ActiveScreen

struct Screen;
struct WindowEvent;

// Arrow indices of ArrowHeld (up, down, right, left) and ArrowPressed (right, left, down, up).
enum : int { ARROW_UP = 0, ARROW_DOWN = 1, ARROW_RIGHT = 2, ARROW_LEFT = 3 };
enum : int { PRESSED_RIGHT = 0, PRESSED_LEFT = 1, PRESSED_DOWN = 2, PRESSED_UP = 3 };

extern int MainWindow;             // 1 once CreateMainWindow succeeded (any variant)
extern uint8_t KeyDownTable[256];  // 1 while held; set only while no dialog is open
extern uint8_t ArrowHeld[4];
extern uint8_t ArrowPressed[4];  // set on key-down while no dialog is open
extern uint8_t PageUpHeld, PageDownHeld, DeleteHeld;
extern int AltDigits[3];
extern int AltDigitCount;
extern int WindowInactive;
extern int MouseInside;
extern int WheelUpThisFrame, WheelDownThisFrame;
extern int ImeInitRequested;  // the keyboard layout changed: the frame loop resets the IME

// The title of the window and of message boxes without a caption of their own.
inline constexpr const char kProgramTitle[] = "Zynorace";

// Creates the window: the graphics window (placed later by ApplyWindowMode) or, for a run
// without graphics, the terminal page. 1 on success, 0 on failure.
int CreateMainWindow(int showCommand, int textWindow);
void DestroyMainWindow();
// Places the graphics window: in a window at the "Window " rectangle, whose size becomes
// ScreenWidth and ScreenHeight; in full screen over the display.
void ApplyWindowMode(int showCommand);
// Writes the window's client area, its position on the desktop, the mode and the video
// driver into the debug log (for users' reports).
void LogWindowPlacement();
// Runs the key-down and key-up handling of a key with the given modifier states, then puts
// the real states back.
void InjectKeyPress(int ctrl, int shift, int alt, int key);
// Puts the pointer at interface position (0, 0).
void PlaceMouseCursor();
// Sets LeaveMainLoop.
void OnWindowDestroy();
// After a display or lighting change: rebuilds everything that holds device resources.
void ReloadGraphicsForWorld();
// 1 when a replay handed over by another copy can be opened now.
int CanAcceptHandOver();
// Another copy hands over a file: kind 1 single-player replay, 2 multiplayer replay,
// 3 setup, 4 layout; name is the replay's name. Returns the reply code.
int OnAppMessage(int kind, const char* name);

// Clips the pointer to the window when "Screen Flags " has 0x100 (window) or 0x200 (full
// screen), else frees it.
void ApplyCursorClip();
void ToggleCursorClip();
// F9 to F12: the in-race display mode n (1 to 4).
void SelectDisplayMode(int n);
// Requests the full-screen mode of a display preset (its mode index; -1 does nothing).
void RequestPresetMode(int index);

// The window procedure: one input or window event.
void DispatchWindowEvent(const WindowEvent& event);
// Takes every waiting window event (the frame loop's message pump).
void PumpWindowMessages();

void OnKeyDown(int key);
void OnKeyUp(int key);
void OnChar(int code);
void OnActivate(int active, int minimised);

// Clears every key, modifier, mouse and quit state (tests, and a fresh start).
void ResetWindowInput();

// The byte of a typed Unicode character in the typing code page (ui/keyboard.h), -1 when the
// page has no such character or holds it as two bytes. Without a font, code page 1252.
int CodePageCharOf(int codePoint);
