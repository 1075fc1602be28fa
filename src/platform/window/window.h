// The program's one window and its input, as the rest of the program sees them.
//
// Input arrives as WindowEvent records in the order it happened: key presses and releases as
// the key codes below (the numbering the interface, the bindings and the controls files use),
// typed characters, mouse moves, buttons and wheel, focus, size and close. The frame loop
// drains them once per frame with NextWindowEvent.
//
// Three sources feed the queue:
//  - SDL2, once OpenWindow (or WindowEventsInit for tests that push SDL events) started it;
//  - the terminal page of runs without graphics: characters typed on standard input;
//  - PostWindowEvent, for injected input (tests, controller buttons that act as keys).
// SIGINT and SIGTERM become a close request (a second signal: a quit that ends the loop at
// once), whatever the source.
//
// Message boxes write to standard error always; with a display they also show a dialog.
// Without one (no window system, or the offscreen and dummy video drivers of tests) they
// never block.
#pragma once

#include <cstdint>
#include <string>

// Key codes. Letters and digits are their upper-case ASCII codes ('A' 0x41, '0' 0x30).
enum : int {
    KEY_LBUTTON = 0x01,
    KEY_RBUTTON = 0x02,
    KEY_MBUTTON = 0x04,
    KEY_BACK = 0x08,
    KEY_TAB = 0x09,
    KEY_RETURN = 0x0D,
    KEY_SHIFT = 0x10,
    KEY_CONTROL = 0x11,
    KEY_ALT = 0x12,
    KEY_PAUSE = 0x13,
    KEY_CAPSLOCK = 0x14,
    KEY_ESCAPE = 0x1B,
    KEY_SPACE = 0x20,
    KEY_PAGEUP = 0x21,
    KEY_PAGEDOWN = 0x22,
    KEY_END = 0x23,
    KEY_HOME = 0x24,
    KEY_LEFT = 0x25,
    KEY_UP = 0x26,
    KEY_RIGHT = 0x27,
    KEY_DOWN = 0x28,
    KEY_PRINTSCREEN = 0x2C,
    KEY_INSERT = 0x2D,
    KEY_DELETE = 0x2E,
    KEY_0 = 0x30,
    KEY_9 = 0x39,
    KEY_A = 0x41,
    KEY_Z = 0x5A,
    KEY_LMETA = 0x5B,
    KEY_RMETA = 0x5C,
    KEY_MENU = 0x5D,
    KEY_NUMPAD0 = 0x60,
    KEY_NUMPAD9 = 0x69,
    KEY_MULTIPLY = 0x6A,
    KEY_ADD = 0x6B,
    KEY_SEPARATOR = 0x6C,
    KEY_SUBTRACT = 0x6D,
    KEY_DECIMAL = 0x6E,
    KEY_DIVIDE = 0x6F,
    KEY_F1 = 0x70,
    KEY_F12 = 0x7B,
    KEY_NUMLOCK = 0x90,
    KEY_SCROLLLOCK = 0x91,
    KEY_SEMICOLON = 0xBA,
    KEY_EQUALS = 0xBB,
    KEY_COMMA = 0xBC,
    KEY_MINUS = 0xBD,
    KEY_PERIOD = 0xBE,
    KEY_SLASH = 0xBF,
    KEY_BACKQUOTE = 0xC0,
    KEY_LBRACKET = 0xDB,
    KEY_BACKSLASH = 0xDC,
    KEY_RBRACKET = 0xDD,
    KEY_QUOTE = 0xDE,
    KEY_OEM_102 = 0xE2,  // the extra key beside left Shift on European keyboards
};

enum WindowEventType : int {
    WE_NONE = 0,
    WE_KEY_DOWN,       // key; repeat set for auto-repeat
    WE_KEY_UP,         // key
    WE_CHAR,           // key = character code (Unicode; below 256 the Latin-1 code)
    WE_MOUSE_MOVE,     // x, y, buttons, ctrl, shift
    WE_MOUSE_DOWN,     // key = MOUSE_LEFT/RIGHT/MIDDLE; x, y, buttons, ctrl, shift
    WE_MOUSE_UP,       // as WE_MOUSE_DOWN
    WE_MOUSE_WHEEL,    // wheel > 0 away from the user, < 0 towards; x, y, buttons, ctrl, shift
    WE_MOUSE_LEAVE,    // the pointer left the client area
    WE_ACTIVATE,       // active 1 gained focus, 0 lost it; minimised
    WE_SIZE,           // sizeKind, x = client width, y = client height
    WE_MOVE_SIZE_END,  // the user finished moving or sizing the window
    WE_PAINT,          // the window needs painting
    WE_CLOSE,          // the user (or a signal) asked the program to close
    WE_QUIT,           // end the frame loop now (a second signal)
    WE_TEXT_EDITING,   // text = the composition string, x = cursor
    WE_INPUT_LANG,     // the keyboard layout changed
};

enum : int { MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 3 };
// Bits of WindowEvent::buttons.
enum : uint32_t { MOUSE_HELD_LEFT = 1, MOUSE_HELD_RIGHT = 2, MOUSE_HELD_MIDDLE = 4 };

enum : int { SIZE_RESTORED = 0, SIZE_MINIMISED = 1, SIZE_MAXIMISED = 2 };

struct WindowEvent {
    int type = WE_NONE;
    int key = 0;
    bool repeat = false;
    int x = 0, y = 0;
    int wheel = 0;
    uint32_t buttons = 0;
    bool ctrl = false, shift = false;  // held with a mouse event
    int active = 0;
    bool minimised = false;
    int sizeKind = SIZE_RESTORED;
    char text[64] = {};
};

// Starts SDL's event queue (no video) and the signal handlers; also done by OpenWindow.
// False with a message when SDL refuses.
bool WindowEventsInit(std::string* error = nullptr);

// Catches SIGINT and SIGTERM (without SDL). Safe to call more than once.
void InstallQuitSignals();
// Signals caught so far that have not yet become events.
int PendingQuitSignals();

struct WindowDesc {
    const char* title = "";
    int x = 64, y = 32;  // desktop pixels of the client area's top left corner
    int width = 640, height = 480;
    bool visible = true;
    bool fullScreen = false;
    bool openGl = true;  // the graphics device draws into it
};

// The SDL video driver, chosen once from the environment and said on standard error:
// SDL_VIDEODRIVER when set, else "x11" with DISPLAY, "wayland" with WAYLAND_DISPLAY, and
// "offscreen" (drawing into memory, nothing visible) with neither. Every start of SDL video
// goes through it first.
const char* SelectVideoDriver();
// Starts SDL video on that driver; a display server that refuses the connection (one that
// is resetting after its last client left) is tried again for up to 3 s. False with a
// message naming the driver on failure.
bool StartVideo(std::string* error = nullptr);
// The program's title: the window's when its description names none, and the caption of
// message boxes that have none of their own.
void SetProgramTitle(const char* title);

// Starts SDL video and creates the window. False with a message on failure.
bool OpenWindow(const WindowDesc& desc, std::string* error = nullptr);
// Destroys the window and stops SDL video.
void CloseWindow();
bool WindowIsOpen();
// The SDL_Window of the open window, for the graphics device; null without one.
void* WindowNativeHandle();
// Whether SDL video runs on a real display (not the offscreen or dummy driver, not headless).
bool WindowHasDisplay();

// Places the window: client area at (x, y) of size w x h in a frame, or borderless full
// screen at the display's origin; shows or hides it. Never topmost. The first time it is shown
// in a frame it waits (0.3 s, longer while a window manager moves it) until the window
// manager has framed it, and moves it until the client area stands at (x, y).
void PlaceWindow(int x, int y, int w, int h, bool fullScreen, bool visible);
bool GetClientSize(int* width, int* height);
// The client area in desktop coordinates (left, top, right, bottom).
bool GetClientRect(int* left, int* top, int* right, int* bottom);
// Size of the desktop the window is on (of display 0 before a window exists). False when
// there is no display.
bool GetDesktopSize(int* width, int* height);
// The desktop size before any window exists: asks the display (starting SDL video only for
// the question) when there is one; false without a display.
bool QueryDesktopSize(int* width, int* height);
void RaiseWindow();
void SetWindowTitle(const char* title);

// Confines the pointer to the window, or frees it.
void ClipCursor(bool on);
// Moves the pointer to client pixel (x, y).
void WarpPointer(int x, int y);
// Shows or hides the system's pointer over the window (the start-up screen hides it).
void ShowPointer(bool shown);

bool SetClipboardText(const char* text);
// The clipboard's text (UTF-8); empty when there is none.
std::string GetClipboardText();

// The characters the letter keys A..Z type in the current keyboard layout (Unicode, 0 for a
// key that types none), from SDL's key map. False without SDL video.
bool KeyboardLayoutLetters(int out[26]);
// The input method that turns typing into text ("ibus", "fcitx"...) as the environment names
// it to SDL (SDL_IM_MODULE, else the @im= of XMODIFIERS); empty when none is named.
std::string InputMethodName();
// Drops the input method's composition in progress (text input restarts); nothing without
// text input.
void CancelComposition();

// Starts the terminal page: characters typed on standard input become WE_CHAR events (a
// newline also a Return key press). Nothing happens when standard input is closed.
void StartTerminalInput();
void StopTerminalInput();

// Next event of the queue; false when none is waiting. Never blocks.
bool NextWindowEvent(WindowEvent* event);
// Adds an event behind the ones already waiting.
void PostWindowEvent(const WindowEvent& event);
// Forgets every waiting event and the modifier states the translation keeps.
void FlushWindowEvents();

enum MessageBoxIcon : int { MB_ICON_ERROR, MB_ICON_WARNING, MB_ICON_INFO, MB_ICON_QUESTION };
enum MessageBoxButtons : int { MB_BUTTONS_OK, MB_BUTTONS_YES_NO };
enum MessageBoxResult : int { MB_RESULT_OK, MB_RESULT_YES, MB_RESULT_NO };

// Writes "caption : text" (or the text alone) to standard error; with a display also shows a
// modal box over the window. Without a display a yes-no question is answered no.
MessageBoxResult ShowMessageBox(const char* text, const char* caption, int icon, int buttons);

// Stops SDL altogether (after CloseWindow); the event queue works again after
// WindowEventsInit.
void WindowShutdown();
