#include "platform/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl_device.h"
#include "platform/os/ascii.h"
#include "platform/window/serverpos.h"

namespace {

// ---- Event ring: fixed storage, so a frame's input costs no allocation ----
constexpr int kRingSize = 512;
WindowEvent ring[kRingSize];
int ringHead = 0;  // next to take
int ringCount = 0;

void Push(const WindowEvent& e)
{
    if (ringCount == kRingSize)  // a stalled loop drops the oldest input, never the newest
    {
        ringHead = (ringHead + 1) % kRingSize;
        ringCount--;
    }
    ring[(ringHead + ringCount) % kRingSize] = e;
    ringCount++;
}

bool Pop(WindowEvent* e)
{
    if (ringCount == 0)
        return false;
    *e = ring[ringHead];
    ringHead = (ringHead + 1) % kRingSize;
    ringCount--;
    return true;
}

// ---- Signals ----
volatile sig_atomic_t signalsCaught = 0;
int signalsTaken = 0;
bool signalsInstalled = false;

void OnQuitSignal(int sig)
{
    signalsCaught = signalsCaught + 1;
    if (signalsCaught >= 3)  // the loop does not answer: let the default action end it
    {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

// ---- SDL state ----
bool eventsRunning = false;
bool videoRunning = false;
SDL_Window* window = nullptr;
bool clipOn = false;

// Modifier keys as the translation has seen them (left and right apart).
struct Modifiers {
    bool lctrl = false, rctrl = false, lalt = false, ralt = false, lshift = false, rshift = false;
    bool Ctrl() const { return lctrl || rctrl; }
    bool Alt() const { return lalt || ralt; }
    bool Shift() const { return lshift || rshift; }
};
Modifiers mods;
bool minimised = false;
// Mouse buttons held and the last pointer position, as the events have reported them.
Uint32 mouseHeld = 0;
int mouseX = 0, mouseY = 0;

// ---- Terminal page ----
bool terminalOn = false;
unsigned char utf8Pending[4];
int utf8Have = 0;

// Decodes one UTF-8 sequence at s (n bytes available); returns the bytes used (0 when the
// sequence is incomplete) and the code point (0xFFFD for a malformed byte).
int DecodeUtf8(const unsigned char* s, int n, int* code)
{
    unsigned c = s[0];
    int len = c < 0x80             ? 1
              : (c & 0xE0) == 0xC0 ? 2
              : (c & 0xF0) == 0xE0 ? 3
              : (c & 0xF8) == 0xF0 ? 4
                                   : 0;
    if (len == 0) {
        *code = 0xFFFD;
        return 1;
    }
    if (n < len)
        return 0;
    unsigned v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            *code = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (s[i] & 0x3F);
    }
    *code = int(v);
    return len;
}

void PushChar(int code)
{
    WindowEvent e;
    e.type = WE_CHAR;
    e.key = code;
    Push(e);
}

void PushKey(int type, int key, bool repeat = false)
{
    WindowEvent e;
    e.type = type;
    e.key = key;
    e.repeat = repeat;
    Push(e);
}

void PumpTerminal()
{
    if (!terminalOn)
        return;
    for (int rounds = 0; rounds < 4; rounds++) {
        pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP)))
            return;
        unsigned char buffer[256];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0)  // end of input: the page stays, nothing more is read
        {
            terminalOn = false;
            return;
        }
        for (ssize_t i = 0; i < n; i++) {
            unsigned char b = buffer[i];
            if (b == '\n' || b == '\r') {
                utf8Have = 0;
                PushKey(WE_KEY_DOWN, KEY_RETURN);
                PushChar(13);
                PushKey(WE_KEY_UP, KEY_RETURN);
                continue;
            }
            utf8Pending[utf8Have++] = b;
            int code = 0;
            int used = DecodeUtf8(utf8Pending, utf8Have, &code);
            if (used == 0 && utf8Have < 4)
                continue;
            if (used == 0)
                used = 1, code = 0xFFFD;
            PushChar(code);
            std::memmove(utf8Pending, utf8Pending + used, size_t(utf8Have - used));
            utf8Have -= used;
        }
    }
}

// ---- SDL key translation ----
int KeyFromScancode(SDL_Scancode sc)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return KEY_A + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    switch (sc) {
    case SDL_SCANCODE_0: return KEY_0;
    case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
    case SDL_SCANCODE_EQUALS: return KEY_EQUALS;
    case SDL_SCANCODE_COMMA: return KEY_COMMA;
    case SDL_SCANCODE_MINUS: return KEY_MINUS;
    case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
    case SDL_SCANCODE_SLASH: return KEY_SLASH;
    case SDL_SCANCODE_GRAVE: return KEY_BACKQUOTE;
    case SDL_SCANCODE_LEFTBRACKET: return KEY_LBRACKET;
    case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
    case SDL_SCANCODE_RIGHTBRACKET: return KEY_RBRACKET;
    case SDL_SCANCODE_APOSTROPHE: return KEY_QUOTE;
    case SDL_SCANCODE_NONUSBACKSLASH: return KEY_OEM_102;
    default: return 0;
    }
}

// The key code of an SDL key, or 0 for keys the program has no code for. Keypad keys without
// Num Lock act as the navigation keys printed on them.
int KeyFromSdl(SDL_Keycode sym, SDL_Scancode sc, Uint16 mod)
{
    if (sym >= SDLK_a && sym <= SDLK_z)
        return KEY_A + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return KEY_0 + (sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return KEY_F1 + (sym - SDLK_F1);
    bool num = (mod & KMOD_NUM) != 0;
    switch (sym) {
    case SDLK_KP_1: return num ? KEY_NUMPAD0 + 1 : KEY_END;
    case SDLK_KP_2: return num ? KEY_NUMPAD0 + 2 : KEY_DOWN;
    case SDLK_KP_3: return num ? KEY_NUMPAD0 + 3 : KEY_PAGEDOWN;
    case SDLK_KP_4: return num ? KEY_NUMPAD0 + 4 : KEY_LEFT;
    case SDLK_KP_5: return num ? KEY_NUMPAD0 + 5 : 0x0C;  // the centre key without Num Lock
    case SDLK_KP_6: return num ? KEY_NUMPAD0 + 6 : KEY_RIGHT;
    case SDLK_KP_7: return num ? KEY_NUMPAD0 + 7 : KEY_HOME;
    case SDLK_KP_8: return num ? KEY_NUMPAD0 + 8 : KEY_UP;
    case SDLK_KP_9: return num ? KEY_NUMPAD0 + 9 : KEY_PAGEUP;
    case SDLK_KP_0: return num ? KEY_NUMPAD0 : KEY_INSERT;
    case SDLK_KP_PERIOD: return num ? KEY_DECIMAL : KEY_DELETE;
    case SDLK_KP_MULTIPLY: return KEY_MULTIPLY;
    case SDLK_KP_PLUS: return KEY_ADD;
    case SDLK_KP_MINUS: return KEY_SUBTRACT;
    case SDLK_KP_DIVIDE: return KEY_DIVIDE;
    case SDLK_KP_ENTER: return KEY_RETURN;
    case SDLK_BACKSPACE: return KEY_BACK;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_RETURN: return KEY_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return KEY_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return KEY_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_MODE: return KEY_ALT;
    case SDLK_PAUSE: return KEY_PAUSE;
    case SDLK_CAPSLOCK: return KEY_CAPSLOCK;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_SPACE: return KEY_SPACE;
    case SDLK_PAGEUP: return KEY_PAGEUP;
    case SDLK_PAGEDOWN: return KEY_PAGEDOWN;
    case SDLK_END: return KEY_END;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_UP: return KEY_UP;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_PRINTSCREEN: return KEY_PRINTSCREEN;
    case SDLK_INSERT: return KEY_INSERT;
    case SDLK_DELETE: return KEY_DELETE;
    case SDLK_LGUI: return KEY_LMETA;
    case SDLK_RGUI: return KEY_RMETA;
    case SDLK_APPLICATION: return KEY_MENU;
    case SDLK_NUMLOCKCLEAR: return KEY_NUMLOCK;
    case SDLK_SCROLLLOCK: return KEY_SCROLLLOCK;
    case SDLK_SEMICOLON: return KEY_SEMICOLON;
    case SDLK_EQUALS: return KEY_EQUALS;
    case SDLK_COMMA: return KEY_COMMA;
    case SDLK_MINUS: return KEY_MINUS;
    case SDLK_PERIOD: return KEY_PERIOD;
    case SDLK_SLASH: return KEY_SLASH;
    case SDLK_BACKQUOTE: return KEY_BACKQUOTE;
    case SDLK_LEFTBRACKET: return KEY_LBRACKET;
    case SDLK_BACKSLASH: return KEY_BACKSLASH;
    case SDLK_RIGHTBRACKET: return KEY_RBRACKET;
    case SDLK_QUOTE: return KEY_QUOTE;
    default: return KeyFromScancode(sc);  // layouts whose keys carry other symbols
    }
}

void TrackModifier(SDL_Keycode sym, bool down)
{
    switch (sym) {
    case SDLK_LCTRL: mods.lctrl = down; break;
    case SDLK_RCTRL: mods.rctrl = down; break;
    case SDLK_LALT: mods.lalt = down; break;
    case SDLK_RALT:
    case SDLK_MODE: mods.ralt = down; break;
    case SDLK_LSHIFT: mods.lshift = down; break;
    case SDLK_RSHIFT: mods.rshift = down; break;
    default: break;
    }
}

// The characters a key press types besides SDL's text events: the control characters of
// Backspace, Tab, Return and Escape, Ctrl+letter as 1..26, and Alt+digit as the digit (for
// entering a character by its decimal code). 0 when none.
int CharOfKeyDown(int key)
{
    if (mods.Alt() && !mods.Ctrl()) {
        if (key >= KEY_0 && key <= KEY_9)
            return key;
        if (key >= KEY_NUMPAD0 && key <= KEY_NUMPAD9)
            return '0' + (key - KEY_NUMPAD0);
        return 0;
    }
    if (mods.Alt())
        return 0;
    if (mods.Ctrl()) {
        if (key == KEY_BACK)
            return 127;  // Ctrl+Backspace: the editors delete a word
        return key >= KEY_A && key <= KEY_Z ? key - KEY_A + 1 : 0;
    }
    switch (key) {
    case KEY_BACK: return 8;
    case KEY_TAB: return 9;
    case KEY_RETURN: return 13;
    case KEY_ESCAPE: return 27;
    default: return 0;
    }
}

// Whether SDL's text for this moment duplicates a character made from the key press, or is
// a shortcut rather than typing. Right Alt is also AltGr, which types characters.
bool DropText(int code)
{
    if (mods.lalt)
        return true;
    if (mods.ralt)
        return code >= '0' && code <= '9';
    return mods.Ctrl();
}

void MouseFields(WindowEvent* e, int x, int y, Uint32 state)
{
    mouseHeld = state;
    mouseX = x;
    mouseY = y;
    e->x = x;
    e->y = y;
    e->buttons = ((state & SDL_BUTTON_LMASK) ? uint32_t(MOUSE_HELD_LEFT) : 0u) |
                 ((state & SDL_BUTTON_RMASK) ? uint32_t(MOUSE_HELD_RIGHT) : 0u) |
                 ((state & SDL_BUTTON_MMASK) ? uint32_t(MOUSE_HELD_MIDDLE) : 0u);
    e->ctrl = mods.Ctrl();
    e->shift = mods.Shift();
}

void PushSize(int kind)
{
    WindowEvent e;
    e.type = WE_SIZE;
    e.sizeKind = kind;
    if (kind != SIZE_MINIMISED && window)
        SDL_GetWindowSize(window, &e.x, &e.y);
    Push(e);
}

void Translate(const SDL_Event& s)
{
    switch (s.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = s.type == SDL_KEYDOWN;
        TrackModifier(s.key.keysym.sym, down);
        int key = KeyFromSdl(s.key.keysym.sym, s.key.keysym.scancode, s.key.keysym.mod);
        if (key == 0)
            return;
        PushKey(down ? WE_KEY_DOWN : WE_KEY_UP, key, s.key.repeat != 0);
        if (down) {
            int c = CharOfKeyDown(key);
            if (c)
                PushChar(c);
        }
        return;
    }
    case SDL_TEXTINPUT: {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(s.text.text);
        int n = int(std::strlen(s.text.text));
        for (int i = 0; i < n;) {
            int code = 0;
            int used = DecodeUtf8(t + i, n - i, &code);
            if (used == 0)
                break;
            i += used;
            if (code >= 32 && !DropText(code))
                PushChar(code);
        }
        return;
    }
    case SDL_TEXTEDITING: {
        WindowEvent e;
        e.type = WE_TEXT_EDITING;
        std::snprintf(e.text, sizeof e.text, "%s", s.edit.text);
        e.x = s.edit.start;
        Push(e);
        return;
    }
    case SDL_KEYMAPCHANGED: {
        WindowEvent e;
        e.type = WE_INPUT_LANG;
        Push(e);
        return;
    }
    case SDL_MOUSEMOTION: {
        WindowEvent e;
        e.type = WE_MOUSE_MOVE;
        MouseFields(&e, s.motion.x, s.motion.y, s.motion.state);
        Push(e);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int b = s.button.button == SDL_BUTTON_LEFT     ? MOUSE_LEFT
                : s.button.button == SDL_BUTTON_RIGHT  ? MOUSE_RIGHT
                : s.button.button == SDL_BUTTON_MIDDLE ? MOUSE_MIDDLE
                                                       : 0;
        if (b == 0)
            return;
        WindowEvent e;
        e.type = s.type == SDL_MOUSEBUTTONDOWN ? WE_MOUSE_DOWN : WE_MOUSE_UP;
        e.key = b;
        // The held bits describe the state after this event, as the button messages do.
        Uint32 state = mouseHeld;
        Uint32 bit = SDL_BUTTON(s.button.button);
        state = s.type == SDL_MOUSEBUTTONDOWN ? (state | bit) : (state & ~bit);
        MouseFields(&e, s.button.x, s.button.y, state);
        Push(e);
        return;
    }
    case SDL_MOUSEWHEEL: {
        int y = s.wheel.y;
        if (s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        WindowEvent e;
        e.type = WE_MOUSE_WHEEL;
        MouseFields(&e, mouseX, mouseY, mouseHeld);
        e.wheel = y;
        Push(e);
        return;
    }
    case SDL_QUIT: {
        WindowEvent e;
        e.type = WE_CLOSE;
        Push(e);
        return;
    }
    case SDL_WINDOWEVENT: {
        WindowEvent e;
        switch (s.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            e.type = WE_ACTIVATE;
            e.active = s.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            e.minimised = minimised;
            if (!e.active)  // releases that happen elsewhere never arrive
            {
                mods = Modifiers();
                mouseHeld = 0;
            }
            Push(e);
            return;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised = true;
            PushSize(SIZE_MINIMISED);
            return;
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised = false;
            PushSize(SIZE_MAXIMISED);
            return;
        case SDL_WINDOWEVENT_RESTORED:
            minimised = false;
            PushSize(SIZE_RESTORED);
            return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            PushSize(minimised ? SIZE_MINIMISED : SIZE_RESTORED);
            return;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MOVED:
            e.type = WE_MOVE_SIZE_END;
            Push(e);
            return;
        case SDL_WINDOWEVENT_EXPOSED:
            e.type = WE_PAINT;
            Push(e);
            return;
        case SDL_WINDOWEVENT_LEAVE:
            e.type = WE_MOUSE_LEAVE;
            Push(e);
            return;
        case SDL_WINDOWEVENT_CLOSE:
            e.type = WE_CLOSE;
            Push(e);
            return;
        default: return;
        }
    }
    default: return;
    }
}

bool VideoDriverIsHeadless(const char* name)
{
    return name && (AsciiEqualNoCase(name, "offscreen") || AsciiEqualNoCase(name, "dummy"));
}

std::string programTitle = "";
const char* videoDriverChosen = nullptr;
char videoDriverNamed[32];

// How far from the asked client position a move must be asked for so that the client area
// lands there: a window manager that frames windows without telling SDL the frame's size
// (no _NET_FRAME_EXTENTS) puts its frame, not the client, at the position asked. Measured
// when the window is first shown in a frame, and added to every later move.
bool frameBiasMeasured = false;
int frameBiasX = 0, frameBiasY = 0;
constexpr int kMaxFrameBias = 64;  // larger differences are the manager's own placement
// How long a window manager may take to frame a new window (without one nothing happens, so
// this is also what a start without one waits), and to act on a move (a loaded machine can
// be slow).
constexpr Uint32 kFrameWaitMs = 300;
constexpr Uint32 kMoveWaitMs = 1000;
// How long a display server that refuses the connection is tried again.
constexpr Uint32 kVideoRetryMs = 3000;

// The client area's top left corner: the display server's when it can be asked, else SDL's.
void ClientPosition(int* x, int* y)
{
    if (!ServerClientPosition(window, x, y))
        SDL_GetWindowPosition(window, x, y);
}

// Pumps the window events until the window is no longer at (fromX, fromY) or waitMs passed;
// where it is then.
void WaitForMove(int fromX, int fromY, Uint32 waitMs, int* x, int* y)
{
    Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        ClientPosition(x, y);
        if (*x != fromX || *y != fromY || SDL_GetTicks() - start >= waitMs)
            return;
        SDL_Delay(10);
    }
}

// After the window was first shown with its client area asked at (x, y): waits for the
// window manager to frame it, then moves it until the client area is there. The first move
// asks for (x, y) again, since SDL may only now know the frame's size; a manager that does
// not tell it gets asked for the position corrected by the error it left.
void SettleWindowPosition(int x, int y)
{
    frameBiasMeasured = true;
    int ax = x, ay = y;
    WaitForMove(x, y, kFrameWaitMs, &ax, &ay);
    int askX = x, askY = y;
    for (int round = 0; round < 3 && (ax != x || ay != y); round++) {
        int nextX = round == 0 ? x : askX + (x - ax);
        int nextY = round == 0 ? y : askY + (y - ay);
        if (nextX - x < -kMaxFrameBias || nextX - x > kMaxFrameBias || nextY - y < -kMaxFrameBias ||
            nextY - y > kMaxFrameBias)
            break;
        askX = nextX;
        askY = nextY;
        int fromX = ax, fromY = ay;
        SDL_SetWindowPosition(window, askX, askY);
        WaitForMove(fromX, fromY, kMoveWaitMs, &ax, &ay);
    }
    if (ax == x && ay == y) {
        frameBiasX = askX - x;
        frameBiasY = askY - y;
    }
}

void PlaceFullScreen()
{
    // Without a window manager nobody acts on the full-screen request, so the window is
    // first made as large as the display and put at its origin by hand; with one, the
    // manager takes it from there.
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) &&
        SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 &&
        bounds.h > 0) {
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace

const char* SelectVideoDriver()
{
    if (videoDriverChosen)
        return videoDriverChosen;
    // SDL's own probing tries its drivers in turn and takes the first that starts, which
    // depends on what answers at that moment (a display server still starting, a stale
    // Wayland socket); the choice is made here from the environment instead, once.
    const char* named = std::getenv("SDL_VIDEODRIVER");
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    const char* why = "from SDL_VIDEODRIVER";
    if (named && *named) {
        std::snprintf(videoDriverNamed, sizeof videoDriverNamed, "%s", named);
        videoDriverChosen = videoDriverNamed;
    } else if (x && *x) {
        videoDriverChosen = "x11";
        why = "from DISPLAY";
    } else if (wl && *wl) {
        videoDriverChosen = "wayland";
        why = "from WAYLAND_DISPLAY";
    } else {
        videoDriverChosen = "offscreen";
        why = "no display found: DISPLAY and WAYLAND_DISPLAY are unset, so no window is visible";
    }
    setenv("SDL_VIDEODRIVER", videoDriverChosen, 1);
    std::fprintf(stderr, "zynorace: video driver %s (%s)\n", videoDriverChosen, why);
    std::fflush(stderr);
    return videoDriverChosen;
}

bool StartVideo(std::string* error)
{
    const char* driver = SelectVideoDriver();
    // An X server whose last client has just left resets itself and refuses connections for
    // a moment (a second start right after the first, or the desktop question's own
    // connection closing just before); the connection is tried again for a short while.
    bool retry = AsciiEqualNoCase(driver, "x11") || AsciiEqualNoCase(driver, "wayland");
    Uint32 start = SDL_GetTicks();
    for (;;) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        if (!retry || SDL_GetTicks() - start >= kVideoRetryMs)
            break;
        SDL_Delay(50);
    }
    if (error)
        *error = std::string("SDL video (") + driver + ") : " + SDL_GetError();
    return false;
}

void SetProgramTitle(const char* title)
{
    programTitle = title ? title : "";
}

void InstallQuitSignals()
{
    if (signalsInstalled)
        return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signalsInstalled = true;
}

int PendingQuitSignals()
{
    return int(signalsCaught) - signalsTaken;
}

bool WindowEventsInit(std::string* error)
{
    InstallQuitSignals();
    if (eventsRunning)
        return true;
    // The program answers the signals itself (saving its settings on the way out).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (error)
            *error = std::string("SDL events : ") + SDL_GetError();
        return false;
    }
    eventsRunning = true;
    return true;
}

bool OpenWindow(const WindowDesc& desc, std::string* error)
{
    if (window)
        return true;
    if (!WindowEventsInit(error))
        return false;
    if (!videoRunning) {
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (!StartVideo(error))
            return false;
        videoRunning = true;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (desc.openGl) {
        // The visual is chosen with the window on some systems, so the graphics device's
        // wishes are set before it is made.
        GlSetWindowAttributes();
        flags |= GlWindowFlags();
    }
    if (desc.fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int w = desc.width > 0 ? desc.width : 1;
    int h = desc.height > 0 ? desc.height : 1;
    const char* title = desc.title && *desc.title ? desc.title : programTitle.c_str();
    window = SDL_CreateWindow(title, desc.x, desc.y, w, h, flags);
    if (!window) {
        if (error)
            *error = std::string("SDL window : ") + SDL_GetError();
        return false;
    }
    minimised = false;
    frameBiasMeasured = false;
    frameBiasX = frameBiasY = 0;
    return true;
}

void CloseWindow()
{
    if (window) {
        SDL_SetWindowGrab(window, SDL_FALSE);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    clipOn = false;
    if (videoRunning) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoRunning = false;
    }
}

bool WindowIsOpen()
{
    return window != nullptr;
}

void* WindowNativeHandle()
{
    return window;
}

bool WindowHasDisplay()
{
    if (videoRunning)
        return !VideoDriverIsHeadless(SDL_GetCurrentVideoDriver());
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (VideoDriverIsHeadless(driver))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

void PlaceWindow(int x, int y, int w, int h, bool fullScreen, bool visible)
{
    if (!window)
        return;
    if (fullScreen) {
        PlaceFullScreen();
    } else {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_TRUE);
        if (w > 0 && h > 0)
            SDL_SetWindowSize(window, w, h);
        SDL_SetWindowPosition(window, x + frameBiasX, y + frameBiasY);
    }
    SDL_SetWindowAlwaysOnTop(window, SDL_FALSE);
    if (!visible) {
        SDL_HideWindow(window);
        return;
    }
    SDL_ShowWindow(window);
    if (!fullScreen && !frameBiasMeasured && WindowHasDisplay())
        SettleWindowPosition(x, y);
}

bool GetClientSize(int* width, int* height)
{
    if (!window)
        return false;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) {
        *width = *height = 0;
        return true;
    }
    SDL_GetWindowSize(window, width, height);
    return true;
}

bool GetClientRect(int* left, int* top, int* right, int* bottom)
{
    if (!window)
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    ClientPosition(&x, &y);
    SDL_GetWindowSize(window, &w, &h);
    *left = x;
    *top = y;
    *right = x + w;
    *bottom = y + h;
    return true;
}

bool GetDesktopSize(int* width, int* height)
{
    if (!videoRunning)
        return false;
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_DisplayMode mode;
    if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool QueryDesktopSize(int* width, int* height)
{
    if (videoRunning)
        return GetDesktopSize(width, height);
    if (!WindowHasDisplay())
        return false;
    if (!StartVideo(nullptr))
        return false;
    SDL_DisplayMode mode;
    bool ok = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    if (ok) {
        *width = mode.w;
        *height = mode.h;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

void RaiseWindow()
{
    if (window)
        SDL_RaiseWindow(window);
}

void SetWindowTitle(const char* title)
{
    if (window)
        SDL_SetWindowTitle(window, title);
}

void ClipCursor(bool on)
{
    clipOn = on;
    if (window)
        SDL_SetWindowGrab(window, on ? SDL_TRUE : SDL_FALSE);
}

void ShowPointer(bool shown)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void WarpPointer(int x, int y)
{
    if (window)
        SDL_WarpMouseInWindow(window, x, y);
}

bool SetClipboardText(const char* text)
{
    return videoRunning && SDL_SetClipboardText(text ? text : "") == 0;
}

std::string GetClipboardText()
{
    if (!videoRunning || !SDL_HasClipboardText())
        return std::string();
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
}

bool KeyboardLayoutLetters(int out[26])
{
    for (int i = 0; i < 26; i++)
        out[i] = 0;
    if (!videoRunning)
        return false;
    for (int i = 0; i < 26; i++) {
        const SDL_Keycode k = SDL_GetKeyFromScancode(SDL_Scancode(SDL_SCANCODE_A + i));
        // Key codes without the scancode bit are the characters the keys type.
        if (k > 0 && !(k & SDLK_SCANCODE_MASK))
            out[i] = int(k);
    }
    return true;
}

std::string InputMethodName()
{
    if (const char* module = std::getenv("SDL_IM_MODULE"); module && module[0])
        return module;
    const char* modifiers = std::getenv("XMODIFIERS");
    const char* im = modifiers ? std::strstr(modifiers, "@im=") : nullptr;
    if (!im)
        return std::string();
    std::string name = im + 4;
    return name.substr(0, name.find_first_of(" @"));
}

void CancelComposition()
{
    if (!videoRunning || !SDL_IsTextInputActive())
        return;
    SDL_StopTextInput();
    SDL_StartTextInput();
}

void StartTerminalInput()
{
    InstallQuitSignals();
    terminalOn = true;
    utf8Have = 0;
}

void StopTerminalInput()
{
    terminalOn = false;
}

bool NextWindowEvent(WindowEvent* event)
{
    int pending = PendingQuitSignals();
    if (pending > 0) {
        // The first signal asks to close as the window's close box does; a later one ends
        // the loop even when the screens do not close.
        signalsTaken++;
        *event = WindowEvent();
        event->type = signalsTaken == 1 ? WE_CLOSE : WE_QUIT;
        return true;
    }
    if (Pop(event))
        return true;
    if (eventsRunning) {
        SDL_Event s;
        while (ringCount == 0 && SDL_PollEvent(&s))
            Translate(s);
        if (Pop(event))
            return true;
    }
    PumpTerminal();
    return Pop(event);
}

void PostWindowEvent(const WindowEvent& event)
{
    Push(event);
}

void FlushWindowEvents()
{
    ringHead = ringCount = 0;
    mods = Modifiers();
    mouseHeld = 0;
    if (eventsRunning)
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

MessageBoxResult ShowMessageBox(const char* text, const char* caption, int icon, int buttons)
{
    text = text ? text : "";
    if (caption && *caption)
        std::fprintf(stderr, "%s : %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    MessageBoxResult fallback = buttons == MB_BUTTONS_YES_NO ? MB_RESULT_NO : MB_RESULT_OK;
    if (!WindowHasDisplay())
        return fallback;

    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_RESULT_NO, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_RESULT_YES, "Yes"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
         MB_RESULT_OK, "OK"},
    };
    SDL_MessageBoxData data;
    std::memset(&data, 0, sizeof data);
    data.flags = icon == MB_ICON_ERROR     ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICON_WARNING ? SDL_MESSAGEBOX_WARNING
                                           : SDL_MESSAGEBOX_INFORMATION;
    data.window = window;
    data.title = caption && *caption ? caption : programTitle.c_str();
    data.message = text;
    if (buttons == MB_BUTTONS_YES_NO) {
        data.numbuttons = 2;
        data.buttons = yesNo;
    } else {
        data.numbuttons = 1;
        data.buttons = ok;
    }
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return fallback;
    return MessageBoxResult(pressed);
}

void WindowShutdown()
{
    CloseWindow();
    if (eventsRunning) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        eventsRunning = false;
    }
    ringHead = ringCount = 0;
    mods = Modifiers();
    terminalOn = false;
}
