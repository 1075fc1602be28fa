// The race screen's keys and mouse: views and cameras, replay control, votes, chat, replay
// saving, display panels, force-feedback strength, sound, the layout editor and the escape
// menu. Keys that peers or replays must see only queue game packets.
//
// Key codes are the window's (letters and digits as upper-case ASCII) plus the edit codes of
// ui/screen.h: arrows 256..259, Page Up and Down 260 and 261, Home 264, and F1 to F3 as 267 to
// 269 (the race reads them as Shift+F1 to Shift+F3). "Shift" is the interface's ShiftState.
#pragma once

#include "race/racekeys.h"  // PollKeysOutsideRace

struct MouseState;
struct RaceScreenRec;
struct Screen;

// What the keys ask of the shell; filled at start-up, an empty entry does nothing.
struct RaceKeyHookTable {
    // Shift+C: the frame loop restarts the controllers and the head tracker.
    void (*restartControllers)() = nullptr;
    // A right press under mouse look: the pointer back to the centre of the window.
    void (*centreCursor)() = nullptr;
    // Shift+G: with a wheel (wheel 1) the gear shift mode steps 0..2, otherwise automatic
    // gears toggle; answers the new value (-1 when nothing changed).
    int (*gearShiftKey)(int wheel) = nullptr;
    // The menus over the race: the escape menu (mode 0 live, 1 watch-only, 2 a loaded
    // single-player replay, 3 a loaded multiplayer one) and the options screen as the parent's
    // child; Shift+N all sound on or off, Shift+W the sound restarted.
    void (*escMenu)(Screen* parent, int mode) = nullptr;
    // The options screen over the parent, made active (the caller attaches it).
    Screen* (*optionsScreen)(Screen* parent, int controlsEntry) = nullptr;
    void (*soundToggle)() = nullptr;
    void (*soundReinit)() = nullptr;
    // The options screen's tab while it is open, 0 while it is not.
    int (*optionsTab)() = nullptr;
};
extern RaceKeyHookTable RaceKeyHooks;

// The key callback of the screens under which the race runs.
void RaceScreenKey(RaceScreenRec& screen, int code);
// The few commands that reach the race while the options screen is open over it (the default
// key handler of child screens calls it).
void RaceScreenCommand(int code);
// The mouse callback of the screens that run the race; nonzero when the event was used.
int RaceScreenClick(RaceScreenRec& screen, const MouseState& mouse);
// "force 75%": the force-feedback strength for 4000 ms.
void ShowForceStrength();
// The answers of the "save replay" dialogs (EntryCallback): the typed name.
void SaveMprReplayAs(Screen* owner, const char* name, int userValue);
void SaveSprReplayAs(Screen* owner, const char* name, int userValue);

// Steps the race screen must run before a single-player recording is worth saving by key.
inline constexpr int SPR_SAVE_MIN_STEPS = 501;
