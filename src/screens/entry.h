// The entry screen: the main menu and the root of the menus while the program runs. It offers
// the ways into the program, runs the loading sequence of a replay and hosts its race screen,
// and restarts a dedicated host after a multiplayer session ends.
#pragma once

#include <cstdint>

#include "core/session.h"
#include "ui/screen.h"

// Steps of the loading sequence of a replay.
enum EntryLoadStep {
    ENTRY_LOAD_IDLE = 0,
    ENTRY_LOAD_BEGIN = 1,   // one frame passes so that the loading text is drawn first
    ENTRY_LOAD_OPEN = 2,    // the replay opens and rebuilds its session
    ENTRY_LOAD_WORLD = 3,   // its track world loads
    ENTRY_LOAD_SKINS = 4,   // the missing-skins screen is open
    ENTRY_LOAD_LENGTH = 5,  // the frame count from the header
    ENTRY_LOAD_COUNT = 6,   // the frames are counted
    ENTRY_LOAD_ENTER = 7,   // the race screen is entered
};

// Values of the menu's buttons.
enum EntryMenuValue {
    MENU_SINGLE = 1,
    MENU_MULTI = 2,
    MENU_OPTIONS = 3,
    MENU_REPLAYS = 4,
    MENU_TRAINING = 5,
    MENU_HOTLAP = 6,
};

struct EntryScreenRecord : Screen {
    int32_t RaceRunning = 0;  // a replay's race screen runs inside this screen
    int32_t LoadStep = ENTRY_LOAD_IDLE;
    int32_t ReplayKind = 0;  // 0 single-player, 1 multiplayer
    int32_t OptionsOpened = 0;
    int32_t TrackScreenOpened = 0;
    uint32_t RestartTime = 0;  // game ms at which a dedicated host hosts again
    char ReplayName[REPLAY_NAME_SIZE] = {};
};

// The entry screen while it exists; null otherwise.
extern EntryScreenRecord* EntryScreenPtr;

// Restart states of the multiplayer session (SessionEnded).
enum SessionEndState {
    SESSION_END_QUIT = -1,
    SESSION_END_NONE = 0,
    SESSION_END_ENDED = 1,
    SESSION_END_RESTART = 2,  // host again
    SESSION_END_WAITING = 3,  // hosting again at the restart time
    SESSION_END_REMOVE = 4,   // remove every connection, then host again
};
inline constexpr uint32_t HOST_RESTART_MS = 3000;

// What the entry screen asks of the program's shell; filled at start-up. Empty entries do
// nothing.
struct EntryHookTable {
    // The program runs full screen without the focus: it asks for windowed mode.
    void (*windowIfInactive)() = nullptr;
    // Frees the program's track world.
    void (*freeWorld)() = nullptr;
};
extern EntryHookTable EntryHooks;

// Creates the entry screen (main menu) in parent's place, makes it active and returns it.
Screen* EntryMenuNew(Screen* parent);
Screen* EntryScreenUpdate(Screen* self);
void EntryScreenKey(Screen* self, int code);
int EntryScreenMouse(Screen* self, const MouseState& mouse);
// The menu's buttons call this with their value.
int EntryScreenClick(Screen* owner, intptr_t click, intptr_t value);

// 1 when the entry screen exists, has no child, is not loading and no race screen exists.
int EntryScreenFree();
// Opens the race setup screen over a free entry screen.
void EntryOpenRaceSetup();
// Starts the loading sequence of a replay (multiplayer 1 for a multiplayer one) unless one
// runs.
void EntryStartLoading(Screen* screen, const char* name, int multiplayer);
// The driver's box: a click opens the driver options.
void DriverPanel(Screen* owner, float x, float y, int highlighted);
