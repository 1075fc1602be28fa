/*
 * Turns window events into key, mouse and focus state and passes typed input to the active screen,
 * or to the host status page when the program runs without graphics. PumpWindowMessages drains the
 * event queue and DispatchWindowEvent hands each event to its handler. A key press and the
 * character it types arrive as separate events, so OnKeyDown leaves notes in shared flags that
 * OnChar reads to avoid acting twice on one press. Display mode changes, resizes and screenshots
 * are only recorded as requests here. CreateMainWindow comes first, since its choice between
 * window and terminal page steers the placing and closing calls.
 */
#include "app/window.h"

#include <cstdio>
#include <cstring>

#include "app/cmdline.h"
#include "app/config.h"
#include "app/device.h"
#include "app/frame.h"
#include "core/log.h"
#include "core/messages.h"
#include "extif/zorud.h"
#include "hud/editor.h"
#include "hud/hud.h"
#include "hud/incar.h"
#include "input/controllers.h"
#include "net/connections.h"
#include "net/hostsetup.h"
#include "net/hostwindow.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "race/racescreen.h"
#include "race/session.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/textures.h"
#include "render/worldreload.h"
#include "replay/replaylist.h"
#include "replay/replaystate.h"
#include "screens/carselect.h"
#include "screens/entry.h"
#include "screens/garage.h"
#include "screens/optdriver.h"
#include "screens/racesetup.h"
#include "sound/sound.h"
#include "track/world.h"
#include "ui/buttons.h"
#include "ui/charcache.h"
#include "ui/chat.h"
#include "ui/commands.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/textentry.h"

// 1 while the window or the terminal page is open, else 0; it is a flag, not a handle.
int MainWindow = 0;
// Indexed by key code. MarkHeld sets an entry only while no dialog is open; the release clears it
// in any case.
uint8_t KeyDownTable[256];
// Held follows the arrow keys even in a dialog, while Pressed is set only outside one. The two
// tables have index constants of their own.
uint8_t ArrowHeld[4];
uint8_t ArrowPressed[4];
uint8_t PageUpHeld = 0, PageDownHeld = 0, DeleteHeld = 0;
// Decimal digits typed while Alt is down, in typing order; OnKeyUp joins them into one character
// when Alt is released.
int AltDigits[3];
int AltDigitCount = 0;
int WindowInactive = 0;
int MouseInside = 0;
// Unlike Mouse.wheel, these are not cleared by the next mouse event, so a wheel turn followed by a
// move is still seen.
int WheelUpThisFrame = 0, WheelDownThisFrame = 0;
int ImeInitRequested = 0;

namespace {

int textWindowMode = 0;    // the window is the terminal page of a run without graphics
int suppressNextChar = 0;  // the last key-down consumed the character it types

// Indexed by ResultsMode, which Ctrl+Tab keeps within 0 to 2.
const char* const kResultsWords[3] = {"no", "auto", "yes"};

// A code or a typed character for the active screen (every screen takes the edit codes), or
// for the status page's line editor without graphics. A value drag that the key ends swallows the
// key.
void DeliverCode(int code)
{
    if (!GraphicsWanted) {
        HostWindowKey(code);
        return;
    }
    // Without a key handler the code is dropped before the drag check, so a running value drag
    // goes on.
    if (!ActiveScreen || !ActiveScreen->onKey)
        return;
    if (CancelValueDrag())
        return;
    ActiveScreen->onKey(ActiveScreen, code);
}

// Keys typed into a dialog must not count as held, and codes outside the table's 256 entries are
// ignored.
void MarkHeld(int key)
{
    if (!DialogOpen && key >= 0 && key < 256)
        KeyDownTable[key] = 1;
}

// F1 to F12 without Shift: message slots, display modes or, during a replay, edit codes.
// Returns true when the key was handled here.
bool FunctionKeyDown(int key)
{
    // The message slots lie in three runs: plain keys from 0, Ctrl from 8, Alt from 20. F3 is n =
    // 2, so it gives slot 2, Ctrl+F3 slot 10 and Alt+F3 slot 22. With Ctrl and Alt both down, Ctrl
    // decides.
    int n = key - KEY_F1;  // 0..11
    int slot = -1;
    if (AltState && !CtrlState) {
        slot = 20 + n;
    } else if (n >= 8 && !CtrlState) {
        // F9 to F12 choose display modes 1 to 4, except that F11 and F12 switch the display off
        // during a replay.
        ResetInCarPanelChoice();
        if (GameMode == GAME_MODE_REPLAY && n >= 10)
            InfoDisplayMode = 0;
        else
            SelectDisplayMode(n - 7);
        return true;
    } else if (n < 3 && !CtrlState && (GameMode == GAME_MODE_REPLAY || MprPlaybackOn)) {
        return false;  // goes on as an edit code
    } else if (CtrlState) {
        slot = 8 + n;
    } else {
        slot = n;
    }
    if (DialogOpen) {
        // One is added so that slot 0 differs from the 0 that ResetWindowInput stores.
        DialogFkeySlot = slot + 1;
        return true;
    }
    // The key counts as handled even when the line is not allowed, so it does not go on to the
    // screen.
    const char* text = FkeyMessages[slot];
    if (ChatLineAllowed(text))
        RunCommand(text);
    return true;
}

bool WorldBusy()
{
    return WorldLoading() != 0;
}

// The button and wheel fields describe this one event and are cleared first; position and held
// buttons carry over. Middle-button events and a wheel event without movement return before the
// screen is told.
void OnMouseEvent(const WindowEvent& e)
{
    Mouse.buttonDown = 0;
    Mouse.buttonUp = 0;
    Mouse.wheel = 0;
    bool positional = false;
    switch (e.type) {
    case WE_MOUSE_MOVE:
        MouseInside = 1;
        positional = true;
        break;
    case WE_MOUSE_DOWN:
        if (e.key == MOUSE_MIDDLE) {
            Mouse.middleHeldByte = 1;
            ClipCursor(true);  // held for the drag, as a capture would
            return;
        }
        Mouse.buttonDown = e.key == MOUSE_LEFT ? 1 : 2;
        positional = true;
        break;
    case WE_MOUSE_UP:
        if (e.key == MOUSE_MIDDLE) {
            Mouse.middleHeldByte = 0;
            // Goes back to the clipping the user chose, which may itself keep the pointer
            // confined.
            ApplyCursorClip();
            return;
        }
        // A release does not update the position: the screen gets the last one recorded, with zero
        // movement.
        Mouse.buttonUp = e.key == MOUSE_LEFT ? 1 : 2;
        break;
    case WE_MOUSE_WHEEL:
        if (e.wheel > 0) {
            Mouse.wheel = 1;
            WheelUpThisFrame = 1;
        } else if (e.wheel < 0) {
            Mouse.wheel = 2;
            WheelDownThisFrame = 1;
        } else {
            return;
        }
        break;
    default: return;
    }
    // Each axis is taken only when it lies inside the drawing area; otherwise the old pixel stays
    // and the movement is 0. At a width of 800, pixel 600 becomes 600 / 400 - 1 = 0.5 before
    // InterfacePoint maps it.
    if (positional) {
        // Interface units: -1..1 across the drawing area, y down.
        if (e.x >= 0 && e.x < ScreenWidth) {
            Mouse.dx = e.x - MousePixelX;
            MousePixelX = e.x;
        } else {
            Mouse.dx = 0;
        }
        if (e.y >= 0 && e.y < ScreenHeight) {
            Mouse.dy = e.y - MousePixelY;
            MousePixelY = e.y;
        } else {
            Mouse.dy = 0;
        }
        // The interface may cover only the view layout's centre screen.
        if (ScreenWidth > 0 && ScreenHeight > 0)
            InterfacePoint(float(MousePixelX) / (float(ScreenWidth) * 0.5f) - 1.0f,
                           float(MousePixelY) / (float(ScreenHeight) * 0.5f) - 1.0f, &MouseX,
                           &MouseY);
    } else {
        Mouse.dx = Mouse.dy = 0;
    }
    // Taken from the event's own button mask and not from counted presses and releases, so the
    // next event corrects a release that was missed.
    Mouse.leftHeld = (e.buttons & MOUSE_HELD_LEFT) ? 1 : 0;
    Mouse.rightHeld = (e.buttons & MOUSE_HELD_RIGHT) ? 1 : 0;
    Mouse.leftHeldByte = uint8_t(Mouse.leftHeld);
    Mouse.rightHeldByte = uint8_t(Mouse.rightHeld);
    // Left is 1 and right 2, with 4 added for Ctrl and 8 for Shift: a right click with both gives
    // 14.
    if (Mouse.buttonDown)
        Mouse.buttonDown += (e.ctrl ? 4 : 0) + (e.shift ? 8 : 0);
    if (ActiveScreen && ActiveScreen->onMouse)
        ActiveScreen->onMouse(ActiveScreen, Mouse);
}

}  // namespace

// Returns 1 on success and 0 when the window cannot be opened, with the reason on stderr. A
// graphics window stays hidden until ApplyWindowMode runs.
int CreateMainWindow(int showCommand, int textWindow)
{
    textWindowMode = textWindow;
    if (textWindow) {
        // The text status window of a run without graphics is a terminal page: status on
        // standard output, commands from standard input.
        StartTerminalInput();
        MainWindow = 1;
        return 1;
    }
    WindowDesc desc;
    desc.title = kProgramTitle;
    desc.x = 64;
    desc.y = 32;
    desc.width = 200;
    desc.height = 1;
    desc.visible = false;  // ApplyWindowMode places and shows it
    std::string error;
    if (!OpenWindow(desc, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    (void)showCommand;
    MainWindow = 1;
    return 1;
}

// Closes whichever of the two CreateMainWindow opened, going by the mode it stored.
void DestroyMainWindow()
{
    if (textWindowMode)
        StopTerminalInput();
    else
        CloseWindow();
    MainWindow = 0;
}

// In a window, the saved rectangle sets the drawing size: edges 100 and 900 give a width of 800.
// For full screen, ScreenWidth and ScreenHeight must already hold the size wanted.
void ApplyWindowMode(int showCommand)
{
    (void)showCommand;
    if (textWindowMode || !WindowIsOpen())
        return;
    if (Windowed) {
        const WindowRect& r = Cfg.window;
        ScreenWidth = r.right - r.left;
        ScreenHeight = r.bottom - r.top;
        PlaceWindow(r.left, r.top, ScreenWidth, ScreenHeight, false, true);
    } else {
        PlaceWindow(0, 0, ScreenWidth, ScreenHeight, true, true);
    }
}

void LogWindowPlacement()
{
    int l = 0, t = 0, r = 0, b = 0;
    if (textWindowMode || !GetClientRect(&l, &t, &r, &b))
        return;
    LogPrintf("window client %d x %d at %d, %d, %s, video driver %s", r - l, b - t, l, t,
              Windowed ? "in a window" : "full screen", SelectVideoDriver());
}

// The key handlers read the modifiers from globals, so these are swapped for the call and then put
// back. A modifier the user really holds down therefore survives the injected press.
void InjectKeyPress(int ctrl, int shift, int alt, int key)
{
    int realCtrl = CtrlState, realShift = ShiftState, realAlt = AltState;
    CtrlState = ctrl;
    ShiftState = shift;
    AltState = alt;
    OnKeyDown(key);
    OnKeyUp(key);
    CtrlState = realCtrl;
    ShiftState = realShift;
    AltState = realAlt;
}

void PlaceMouseCursor()
{
    // Interface (0, 0) is the centre of the drawing area.
    int x = ScreenWidth / 2, y = ScreenHeight / 2;
    WarpPointer(x, y);
    // The recorded position moves along with the pointer, so the next move event measures its
    // distance from the centre and not from the old place.
    MousePixelX = x;
    MousePixelY = y;
    InterfacePoint(0.0f, 0.0f, &MouseX, &MouseY);
}

// Only the first request counts. QuitRequested becomes 2 for a multiplayer host and 1 otherwise;
// from then on OnKeyDown and OnChar ignore their input.
void RequestQuit(int code)
{
    if (QuitRequested)
        return;
    if (IsMultiplayerHost()) {
        RemoveAllConns();
        QuitRequested = 2;
        MarkHostLeaving();
    } else {
        QuitRequested = 1;
    }
    // A non-zero code is kept in QuitCode, and the entry picture stays up if it is the current
    // one. Code 0 stops the external interface and the sound and always leaves the picture.
    if (code) {
        QuitCode = code;
        if (std::strcmp(CurrentPictureName(), "entry") != 0)
            PictureSelect(nullptr);
    } else {
        ZoRudStop();
        SoundShutdown();
        PictureSelect(nullptr);
    }
}

void OnWindowDestroy()
{
    // Also ends the loop in PumpWindowMessages, so events queued behind this one are not
    // dispatched.
    LeaveMainLoop = 1;
}

void ReloadGraphicsForWorld()
{
    // The cache pages' textures went with the render tables: their characters are drawn again.
    ClearCharCache();
    BeginFrameScene();
    LoadSharedTextures();
    // The render tables went with the world's: the helmet keeps its model and is built again.
    HelmetListReset();
    // Stands between the helmet reset and the rebuild: the list must be emptied before the render
    // tables are made anew and filled once they exist.
    ReloadWorldRenderData();
    HelmetsRebuild();
    HumanModelFree();
    HumanModelLoad();
    // The screens that keep textures of their own load them again.
    CarSelectReloadThumbs();
    MarkCarGraphicsReload();
    PlayerScreenReloadGraphics();
    NoDrawFrame = 1;
}

int CanAcceptHandOver()
{
    return EntryScreenFree() || ReplayScreenIdle() || RaceScreenHasFocus() ? 1 : 0;
}

// Answers 1 when a replay load of kind 1 or 2 is accepted, 3 when the current screen cannot take
// it and 4 for a missing or overlong name. Kind 3 refreshes the garage lists and answers 0, as
// unknown kinds do. An accepted load is only noted in ReplayLoadName and ReplayLoadKind.
int OnAppMessage(int kind, const char* name)
{
    if (kind == 3) {
        GarageRefreshLists();
        return 0;
    }
    if (kind != 1 && kind != 2)
        return 0;
    if (!CanAcceptHandOver())
        return 3;
    // A name as long as the buffer is refused too, as the ending zero needs a place; the copy
    // below therefore never cuts a name short.
    if (!name || std::strlen(name) >= sizeof ReplayLoadName)
        return 4;
    std::snprintf(ReplayLoadName, sizeof ReplayLoadName, "%s", name);
    ReplayLoadKind = kind;
    return 1;
}

void ApplyCursorClip()
{
    // Window and full screen each have their own bit, so a toggle in one leaves the choice for the
    // other alone.
    int bit = Windowed ? 0x100 : 0x200;
    ClipCursor(GraphicsWanted && (InterfaceFlags & bit) != 0);
}

void ToggleCursorClip()
{
    int bit = Windowed ? 0x100 : 0x200;
    InterfaceFlags ^= bit;
    ApplyCursorClip();
    char text[96];
    std::snprintf(text, sizeof text, "%s %s",
                  (InterfaceFlags & bit) ? "CTRL + C - mouse clipped to"
                                         : "CTRL + C - free mouse when in",
                  Windowed ? "window" : "full screen");
    ShowTimedMessage(text, MSG_COLOUR_NORMAL);
}

void SelectDisplayMode(int n)
{
    if (EditorIsOpen())
        return;
    // Choosing the mode already on show switches it off. If ShowNames is 1, the first press only
    // sets it to 2 and keeps the mode; the second press then clears the mode.
    if (n == InfoDisplayMode && HudLevel == 1 && HudPanelMode == 0) {
        if (ShowNames != 1)
            InfoDisplayMode = 0;
        else
            ShowNames = 2;
        return;
    }
    if (ShowNames == 1)
        ShowNames = 2;
    InfoDisplayMode = n;
    HudLevel = 1;
    HudPanelMode = 0;
}

void RequestPresetMode(int index)
{
    // -1 marks a preset without a mode. The current mode's index is refused only in full screen,
    // since from a window it still means a switch.
    if (index == -1)
        return;
    if (!Windowed && FullScreenModeIndex == index)
        return;
    FullScreenModeRequest = index;
}

// The order of the tests matters: function keys without Shift, then modifiers and edit keys, Ctrl
// commands, Shift with function keys, Ctrl with digits, and last the plain keys. Most branches
// return, so a key has one effect.
void OnKeyDown(int key)
{
    if (QuitRequested)
        return;
    // A mark left by an earlier key that typed nothing must not swallow this key's character.
    suppressNextChar = 0;
    // A character follows its own key press at once: a drop still pending belongs to a key
    // that typed nothing.
    DropNextCharacter = 0;
    if (key >= KEY_F1 && key <= KEY_F12 && !ShiftState && FunctionKeyDown(key))
        return;
    // Comes after the function keys so that Alt+F1 to F12 still reach their message slots. It also
    // stops a repeated Alt press from clearing the digits collected so far.
    if (AltState)
        return;

    int code = 0;
    switch (key) {
    case KEY_BACK:
    case KEY_PAUSE:
    case KEY_NUMLOCK:
    case KEY_SCROLLLOCK: return;
    case KEY_SHIFT: ShiftState = 1; return;
    case KEY_CONTROL: CtrlState = 1; return;
    case KEY_ALT:
        AltState = 1;
        AltDigitCount = 0;
        return;
    case KEY_UP:
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_LEFT: {
        static const int held[4] = {ARROW_LEFT, ARROW_UP, ARROW_RIGHT, ARROW_DOWN};
        static const int pressed[4] = {PRESSED_LEFT, PRESSED_UP, PRESSED_RIGHT, PRESSED_DOWN};
        static const int codes[4] = {EDIT_LEFT, EDIT_UP, EDIT_RIGHT, EDIT_DOWN};
        // Needs the key codes for left, up, right and down to be consecutive in that order, as in
        // the three tables: KEY_RIGHT gives index 2.
        int i = key - KEY_LEFT;
        ArrowHeld[held[i]] = 1;
        if (!DialogOpen)
            ArrowPressed[pressed[i]] = 1;
        code = codes[i];
        break;
    }
    case KEY_PAGEUP:
        PageUpHeld = 1;
        code = EDIT_PAGEUP;
        break;
    case KEY_PAGEDOWN:
        PageDownHeld = 1;
        code = EDIT_PAGEDOWN;
        break;
    case KEY_HOME: code = EDIT_HOME; break;
    case KEY_END: code = EDIT_END; break;
    // Ctrl wins when Shift is down as well.
    case KEY_INSERT: code = CtrlState ? EDIT_COPY : ShiftState ? EDIT_PASTE : EDIT_INSERT; break;
    case KEY_DELETE:
        DeleteHeld = 1;
        code = EDIT_DELETE;
        break;
    default: break;
    }
    // Edit keys end here and so never enter KeyDownTable; the arrows and page keys have held flags
    // of their own.
    if (code) {
        DeliverCode(code);
        return;
    }

    // Each command marks its character for dropping, or the letter would also reach the screen
    // through OnChar.
    if (CtrlState) {
        switch (key) {
        case 'H':
            suppressNextChar = 1;
            ClearMessages();
            return;
        case 'S':
            suppressNextChar = 1;
            ScreenshotRequest = 1;
            return;
        case 'T':
            suppressNextChar = 1;
            if (PositionsByUdp())
                RequestTcpPositions();
            else
                AddMessage("Using TCP for position updates", MSG_COLOUR_NORMAL);
            return;
        case 'V':
            suppressNextChar = 1;
            DeliverCode(EDIT_PASTE);
            return;
        case 'C':
            suppressNextChar = 1;
            // In a dialog Ctrl+C copies text; elsewhere it switches the mouse clipping.
            if (!DialogOpen)
                ToggleCursorClip();
            else
                DeliverCode(EDIT_COPY);
            return;
        case KEY_TAB: {
            suppressNextChar = 1;
            ResultsMode = (ResultsMode + 1) % 3;
            char text[96];
            std::snprintf(text, sizeof text, "%s : %s", "CTRL + TAB - show results",
                          kResultsWords[ResultsMode]);
            ShowTimedMessage(text, MSG_COLOUR_NORMAL);
            return;
        }
        default: break;
        }
    }

    // Reached by F1 to F3 when FunctionKeyDown declined them during a replay, and whenever Shift
    // is down.
    if (key >= KEY_F1 && key <= KEY_F1 + 2) {
        DeliverCode(EDIT_F1 + (key - KEY_F1));
        return;
    }
    // F1 to F3 have already left, so n is 4 to 12 here. Shift+F6 and Shift+F7 have no case and go
    // on to the plain keys.
    if (ShiftState && key >= KEY_F1 && key <= KEY_F12) {
        int n = key - KEY_F1 + 1;
        if (n == 4) {
            if (GraphicsWanted && !WorldBusy()) {
                if (Windowed)
                    FullScreenModeRequest = FullScreenModeIndex;
                else
                    WindowedRequest = 1;
            }
            return;
        }
        if (n == 5) {
            // Reloads the language in use; with no language name there is nothing to load.
            if (LanguageName[0]) {
                MessagesReset();
                LanguageLoad(LanguageName, 0);
                SelectTranslationCodepage();
            }
            return;
        }
        if (n == 8) {
            NetworkDebug = !NetworkDebug;
            char text[64];
            std::snprintf(text, sizeof text, "SHIFT + F8 - network debug - %s",
                          NetworkDebug ? "On" : "Off");
            ShowTimedMessage(text, MSG_COLOUR_NORMAL);
            return;
        }
        // Shift+F9 to F12 pick presets 0 to 3; without graphics or while a world loads the key is
        // swallowed.
        if (n >= 9) {
            if (GraphicsWanted && !WorldBusy())
                RequestPresetMode(DisplayModePreset[n - 9].modeIndex);
            return;
        }
    }

    bool ctrlDigit =
        CtrlState && ((key >= '0' && key <= '8') || (key >= KEY_NUMPAD0 && key <= KEY_NUMPAD0 + 8));
    // Ctrl with 0 to 8 goes to character screens as a key code, since OnChar is told to drop
    // whatever character follows. Screens that take key codes do not get it.
    if (ctrlDigit) {
        suppressNextChar = 1;
        if (GraphicsWanted) {
            if (ActiveScreen && !ActiveScreen->keyDownCodes && ActiveScreen->onKey &&
                !CancelValueDrag())
                ActiveScreen->onKey(ActiveScreen, key);
        } else {
            HostWindowKey(key);
        }
        MarkHeld(key);
        return;
    }
    // Screens with keyDownCodes get the key here; the others wait for its character in OnChar. The
    // key is marked as held either way.
    if (key < 256 && !CtrlState) {
        if (ActiveScreen && ActiveScreen->keyDownCodes && ActiveScreen->onKey &&
            !CancelValueDrag()) {
            // A character screen that the key opens must not get the key's character.
            KeyDownDelivering = 1;
            ActiveScreen->onKey(ActiveScreen, key);
            KeyDownDelivering = 0;
        }
        MarkHeld(key);
    }
}

// Not stopped by QuitRequested, so releases still clear the held state while the program is
// quitting.
void OnKeyUp(int key)
{
    switch (key) {
    case KEY_SHIFT: ShiftState = 0; return;
    case KEY_CONTROL: CtrlState = 0; return;
    case KEY_ALT: {
        // Cleared before OnChar runs, or a composed digit would be collected as a new Alt digit: 5
        // and 0 make 50, the character '2'.
        AltState = 0;
        int count = AltDigitCount;
        AltDigitCount = 0;
        if (count > 0) {
            int value = 0;
            for (int i = 0; i < count; i++)
                value = value * 10 + AltDigits[i];
            // Control codes, 127, 128's lower neighbours below 32 and values above 255 are
            // dropped. The digits 2, 3, 3 make 233, which OnChar then treats as a code point.
            if ((value >= 32 && value <= 126) || (value >= 128 && value <= 255)) {
                suppressNextChar = 0;
                OnChar(value);
            }
        }
        return;
    }
    case KEY_PAGEUP: PageUpHeld = 0; return;
    case KEY_PAGEDOWN: PageDownHeld = 0; return;
    case KEY_DELETE: DeleteHeld = 0; return;
    case KEY_UP:
        ArrowHeld[ARROW_UP] = 0;
        ArrowPressed[PRESSED_UP] = 0;
        return;
    case KEY_DOWN:
        ArrowHeld[ARROW_DOWN] = 0;
        ArrowPressed[PRESSED_DOWN] = 0;
        return;
    case KEY_RIGHT:
        ArrowHeld[ARROW_RIGHT] = 0;
        ArrowPressed[PRESSED_RIGHT] = 0;
        return;
    case KEY_LEFT:
        ArrowHeld[ARROW_LEFT] = 0;
        ArrowPressed[PRESSED_LEFT] = 0;
        return;
    default:
        if (key >= 0 && key < 256)
            KeyDownTable[key] = 0;
        return;
    }
}

// Gives -1 when the keyboard's code page lacks the character or needs two bytes for it.
int CodePageCharOf(int codePoint)
{
    uint8_t ch = 0, trail = 0;
    if (!CodePageCharacter(codePoint, KeyboardCodePage, &ch, &trail) || trail)
        return -1;
    return ch;
}

void OnChar(int code)
{
    if (QuitRequested)
        return;
    if (suppressNextChar) {
        suppressNextChar = 0;
        return;
    }
    // Without graphics the status page's line editor takes the characters. The character of
    // the key press that opened the active screen is not for it.
    if (GraphicsWanted && (DropNextCharacter || !ActiveScreen || ActiveScreen->keyDownCodes)) {
        DropNextCharacter = 0;
        return;
    }
    // Typed text arrives as Unicode code points; the text fields hold code-page bytes: one, or
    // a lead byte and a trail byte that the editor joins again.
    if (code >= 0x80) {
        uint8_t ch = 0, trail = 0;
        if (!TypedCharacter(code, &ch, &trail)) {
            AddMessageInt("Unknown key %d", code, MSG_COLOUR_ERROR);
            return;
        }
        // The lead byte must go first, as the editor joins the pair in that order.
        if (trail) {
            DeliverCode(ch);
            DeliverCode(trail);
            return;
        }
        code = ch;
    }
    // Digits typed with Alt down are collected and not delivered. A fourth one only plays a sound,
    // because AltDigits holds three.
    if (AltState && code >= '0' && code <= '9') {
        if (AltDigitCount >= 3) {
            PlayUiSample(3);
            return;
        }
        AltDigits[AltDigitCount++] = code - '0';
        return;
    }
    DeliverCode(code);
}

void OnActivate(int active, int minimised)
{
    if (active) {
        // Activated but still minimised: the window goes on counting as inactive.
        if (minimised)
            return;
        WindowInactive = 0;
        RequestControllerRestart();
        RenderTextureClearCount = 2;
        return;
    }
    // Releases that happen while another window has the focus do not arrive here, so keys left
    // marked as down would stick.
    ShiftState = CtrlState = AltState = 0;
    AltDigitCount = 0;
    std::memset(KeyDownTable, 0, sizeof KeyDownTable);
    std::memset(ArrowHeld, 0, sizeof ArrowHeld);
    std::memset(ArrowPressed, 0, sizeof ArrowPressed);
    PageUpHeld = PageDownHeld = 0;
    WindowInactive = 1;
    if (GraphicsWanted)
        ReleaseControllers();
}

void DispatchWindowEvent(const WindowEvent& e)
{
    switch (e.type) {
    case WE_KEY_DOWN: OnKeyDown(e.key); return;
    case WE_KEY_UP: OnKeyUp(e.key); return;
    case WE_CHAR: OnChar(e.key); return;
    case WE_MOUSE_MOVE:
    case WE_MOUSE_DOWN:
    case WE_MOUSE_UP:
    case WE_MOUSE_WHEEL: OnMouseEvent(e); return;
    case WE_MOUSE_LEAVE: MouseInside = 0; return;
    case WE_ACTIVATE: OnActivate(e.active, e.minimised); return;
    case WE_SIZE:
        // A maximise or minimise of another window (the Windows SIZE_MAXSHOW/MAXHIDE kinds)
        // has no SDL event, so every size event counts.
        ResizeRequest = 1;
        return;
    case WE_MOVE_SIZE_END: {
        int l, t, r, b;
        // Remembers the new place for ApplyWindowMode. A full-screen rectangle is not stored, so
        // the windowed size survives a spell in full screen.
        if (Windowed && GetClientRect(&l, &t, &r, &b))
            Cfg.window = {l, t, r, b};
        ResizeRequest = 1;
        return;
    }
    case WE_PAINT:
        if (!GraphicsWanted && DedicatedLevel < 3)
            PaintHostWindow();
        return;
    // Closing asks for an orderly quit through RequestQuit, while WE_QUIT leaves the main loop
    // directly.
    case WE_CLOSE: RequestQuit(0); return;
    case WE_QUIT: OnWindowDestroy(); return;
    // Empty text means the input method's composition is over.
    case WE_TEXT_EDITING:
        if (e.text[0])
            UpdateComposition(e.text, e.x);
        else
            ImeEndComposition();
        return;
    case WE_INPUT_LANG: ImeInitRequested = 1; return;
    default: return;
    }
}

void PumpWindowMessages()
{
    WindowEvent e;
    // LeaveMainLoop is tested before the next event is fetched, so none is taken from the queue
    // and lost.
    while (!LeaveMainLoop && NextWindowEvent(&e))
        DispatchWindowEvent(e);
}

// Returns input and quit state to their starting values, so keys and characters are accepted again
// after a quit request. MainWindow, the text window mode and LeaveMainLoop keep their values.
void ResetWindowInput()
{
    ActiveScreen = nullptr;
    ShiftState = CtrlState = AltState = 0;
    std::memset(KeyDownTable, 0, sizeof KeyDownTable);
    std::memset(ArrowHeld, 0, sizeof ArrowHeld);
    std::memset(ArrowPressed, 0, sizeof ArrowPressed);
    PageUpHeld = PageDownHeld = DeleteHeld = 0;
    AltDigitCount = 0;
    DialogOpen = DialogFkeySlot = 0;
    KeyDownDelivering = 0;
    DropNextCharacter = 0;
    TextEntryOpen = 0;
    WindowInactive = 0;
    MouseInside = 0;
    MousePixelX = MousePixelY = 0;
    MouseX = MouseY = 0;
    WheelUpThisFrame = WheelDownThisFrame = 0;
    Mouse = MouseState();
    QuitRequested = 0;
    QuitCode = 0;
    ImeInitRequested = 0;
    suppressNextChar = 0;
}
