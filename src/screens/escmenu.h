// The escape menu: the small menu the race screen opens over a live session or a replay. It
// lists what the user may do now, each item with its keyboard shortcut beside it. A choice is
// kept as an action code; the menu closes, and its update, run once more while closed, carries
// the action out. Actions that touch the shared session wait while a guest connects: the menu
// stays, showing the chosen action, until the connection has settled.
#pragma once

#include <cstdint>

#include "screens/racemenus.h"  // EscMenuNew
#include "ui/screen.h"

inline constexpr int ESC_MENU_NOTES = 16;
inline constexpr int ESC_MENU_NOTE_SIZE = 16;

// What the race screen says the menu is opened over.
enum EscMenuMode : int32_t {
    ESC_MODE_LIVE = 0,        // a live session
    ESC_MODE_WATCHING = 1,    // the race screen only watches (replay playback, spectating)
    ESC_MODE_SPR_LOADED = 2,  // a single-player replay loaded from the menus
    ESC_MODE_MPR_LOADED = 3,  // a multiplayer replay loaded from the menus
};

// The chosen action, carried out once the menu has closed.
enum EscMenuAction : int32_t {
    ESC_RESUME = 0,
    ESC_OPTIONS = 1,
    ESC_PITS = 2,  // "Pits", or "Garage" without a local driver
    ESC_REPLAY = 3,
    ESC_START = 4,  // start, restart or vote to start; the test drive of a loaded replay
    ESC_END = 5,    // end the race, or vote to end it
    ESC_LEAVE = 6,
    ESC_SPECTATE = 7,
    ESC_JOIN = 8,
    ESC_LAP_DATA = 9,
    ESC_QUALIFY = 10,
};

struct EscMenuScreen : Screen {
    int32_t action = ESC_RESUME;   // EscMenuAction
    int32_t mode = ESC_MODE_LIVE;  // EscMenuMode
    // The shortcut notes of this frame ("SHIFT + O"), rebuilt every frame.
    int32_t noteCount = 0;
    char notes[ESC_MENU_NOTES][ESC_MENU_NOTE_SIZE] = {};
};
// The one menu; its open flag tells whether it runs.
extern EscMenuScreen EscMenu;

// What the menu asks of the race screen and the multiplayer session, filled at start-up. An
// empty entry does nothing, answers that no guest connects, or gives no countdown.
struct EscMenuHookTable {
    // The session's race-action requests.
    void (*enterPits)() = nullptr;
    void (*spectate)() = nullptr;
    void (*joinRace)() = nullptr;
    void (*startRace)() = nullptr;
    void (*endRace)() = nullptr;
    void (*qualify)() = nullptr;
    void (*leaveHost)() = nullptr;
    // The playing replay from its start (a recorded offline session: saved, then watched).
    void (*replayRestart)() = nullptr;
    // The race screen asks for the name of the next lap data file.
    void (*lapDataName)() = nullptr;
    // The next start of the loaded single-player replay is a test drive.
    void (*testDrive)() = nullptr;
    int (*guestConnecting)() = nullptr;
    // The join countdown just after a race start: "label (n)", or null.
    const char* (*raceTimeText)(const char* label) = nullptr;
    // The HUD's display panels close under the menu.
    void (*closeHudPanels)() = nullptr;
};
extern EscMenuHookTable EscMenuHooks;

// The items' callback and the keys' action: stores the action and closes the menu, at once for
// the actions that touch nothing shared, else only while no guest connects.
int EscMenuChoose(Screen* menu, intptr_t click, intptr_t action);
// The next of this frame's note buffers filled with "SHIFT + <letter>"; once all are used the
// first buffer, unchanged.
const char* ShortcutNote(EscMenuScreen& menu, char letter);
