// Screen objects: every menu, dialog, in-race display and the race itself is a screen, a small
// record of callbacks with a parent and at most one child. The frame loop runs the root screen;
// a screen runs its child before itself, so the newest screen of the chain owns the input.
//
// A screen kind puts Screen first in its own record (or points `data` at its own state); the
// framework never looks past the Screen fields.
#pragma once

#include <cstdint>

struct Screen;

// Codes that every screen's key operation gets for the edit keys.
enum : int {
    EDIT_UP = 256,
    EDIT_DOWN = 257,
    EDIT_RIGHT = 258,
    EDIT_LEFT = 259,
    EDIT_PAGEUP = 260,
    EDIT_PAGEDOWN = 261,
    EDIT_DELETE = 262,
    EDIT_COPY = 263,
    EDIT_HOME = 264,
    EDIT_END = 265,
    EDIT_PASTE = 266,
    EDIT_F1 = 267,  // F1 to F3 when they send no function-key text: 267, 268, 269
    EDIT_INSERT = 270,
};

// The mouse record passed to the active screen's mouse callback, built by the window layer
// for every mouse event.
struct MouseState {
    int32_t dx;  // pixels moved since the last mouse event; 0 at or beyond the edge
    int32_t dy;
    int32_t leftHeld;  // 1 while the left button is down
    int32_t rightHeld;
    int32_t buttonDown;  // 1 left, 2 right pressed in this event, +4 with Ctrl, +8 with Shift
    int32_t wheel;       // 1 up (away from the user), 2 down in this event
    int32_t buttonUp;    // 1 left, 2 right released in this event
    // Byte copies of the held buttons for code that polls them.
    uint8_t leftHeldByte, rightHeldByte, middleHeldByte;
};

struct Screen {
    Screen* parent = nullptr;  // the screen that opened this one; null for the root
    Screen* child = nullptr;   // the screen this one opened and that still runs
    uint8_t open = 0;          // 1 from ScreenInit until ScreenClose
    // 1: onKey takes the key codes of key presses; 0: typed characters. Every screen also gets
    // the edit codes 256 to 270. Always 0 without graphics.
    uint8_t keyDownCodes = 0;
    // Name of the menu background picture shown while this screen is active; null for none.
    const char* backgroundName = nullptr;
    // Runs the screen for one frame and returns the screen that takes its place from the next
    // frame on; null drops it (for the root: ends the program).
    Screen* (*update)(Screen* self) = nullptr;
    void (*onKey)(Screen* self, int code) = nullptr;
    // Non-zero when the event was used.
    int (*onMouse)(Screen* self, const MouseState& mouse) = nullptr;
    // The screen kind's own state, for kinds that keep it apart from the record.
    void* data = nullptr;
};

// ---- Input state the window layer writes and the toolkit reads ----
extern int ShiftState, CtrlState, AltState;  // 1 while held
extern MouseState Mouse;
extern float MouseX, MouseY;  // pointer in interface units -1..1, y down
extern int MousePixelX, MousePixelY;
// Window surface in pixels, and the frame's interface metrics (the frame loop computes them).
extern int ScreenWidth, ScreenHeight;
extern float ScreenRatio;  // width / height of the drawn area (1 while nothing is drawn)
extern float ScreenRatioInverse;
extern float PixelSizeX, PixelSizeY;  // one pixel in interface units (0 while nothing is drawn)
extern int NoDrawFrame;               // nothing is drawn this frame (device lost, minimised)

// The screen that receives input; written only by SetActiveScreen.
extern Screen* ActiveScreen;
// Set while a key press is with a key-down screen's onKey.
extern int KeyDownDelivering;
// A screen that takes characters was made during a key press: the character that key types
// is not for it.
extern int DropNextCharacter;
// Set by the shared dialogs while one is open (the interface pass draws dialog mode then).
extern int DialogOpen;
// Set while the shared text-entry dialog is open; ScreenRefocus clears it.
extern int TextEntryOpen;

// Services whose owners sit above the toolkit; the program fills them at start-up and an
// empty entry does nothing.
struct ScreenServiceTable {
    void (*replayBarRelease)() = nullptr;           // ends a drag of the replay position bar
    void (*soundToggle)() = nullptr;                // all sound on or off (Shift+N)
    void (*raceScreenCommand)(int code) = nullptr;  // the race screen's key commands
};
extern ScreenServiceTable ScreenServices;

// Makes the screen the receiver of input (null: none); selects its background picture when it
// names one and returns that result, else 0.
int SetActiveScreen(Screen* screen);

// Sets parent, clears child, opens the screen and stores the callbacks and the background
// name. keyDownCodes is forced to 0 without graphics; a character screen made during a key
// press drops that key's character. Does not make the screen active. Returns the screen.
Screen* ScreenInit(Screen* screen, Screen* parent, Screen* (*update)(Screen*),
                   void (*onKey)(Screen*, int), int (*onMouse)(Screen*, const MouseState&),
                   const char* backgroundName, int keyDownCodes);
// Ends a replay-bar drag; then stores a non-null child (a null one keeps the current child).
// Returns child.
Screen* ScreenSetChild(Screen* screen, Screen* child);
// Runs the child's update and keeps its result as the child (null drops it).
void ScreenRunChild(Screen* screen);
// Gives the input back to the parent and marks the screen closed; its update frees it on the
// next run.
void ScreenClose(Screen* screen);
// For a screen whose child ended by its own means: forgets the child and takes the input back.
void ScreenRefocus(Screen* screen);
// 1 while the screen has a child. Otherwise closes the screen while the program quits, and
// returns NoDrawFrame.
int ScreenIsBusy(Screen* screen);
// Default key callback of key-down screens: Enter, Escape, Q, X close; H shows or hides the
// earlier message lines; Shift+N toggles sound; T and / open the chat line; other keys go to
// the race screen's commands.
void ScreenDefaultKeys(Screen* screen, int code);
// Default mouse callback: the button table's handler.
int ScreenDefaultMouse(Screen* screen, const MouseState& mouse);
