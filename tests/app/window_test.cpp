// The window's input handling: keys, characters, Alt codes, function-key slots, focus, mouse,
// quit, size events and the hand-over message, fed as synthetic SDL events through the
// window layer's queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/config.h"
#include "app/frame.h"
#include "app/handover.h"
#include "app/window.h"
#include "hud/hud.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "screens/entry.h"
#include "ui/screen.h"
#include "ui/textentry.h"

namespace {

// The lists are at file scope because the screen callbacks are plain function pointers and cannot
// carry a fixture. SetUp empties them, so a test sees its own input alone.
std::vector<int> keysGot;
std::vector<MouseState> miceGot;

void RecordKey(Screen*, int code)
{
    keysGot.push_back(code);
}

int RecordMouse(Screen*, const MouseState& m)
{
    miceGot.push_back(m);
    return 1;
}

class WindowInput : public ::testing::Test {
protected:
    // The window layer keeps its input state in globals, so leftovers of an earlier test (a held
    // Shift, half an Alt code, queued events) have to go before the next one starts. The screen
    // becomes active last, once its two recorders are in place.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(WindowEventsInit(&error)) << error;
        FlushWindowEvents();
        ResetWindowInput();
        ConfigDefaults();
        GraphicsWanted = 1;
        DedicatedLevel = 0;
        LeaveMainLoop = 0;
        ScreenWidth = 800;
        ScreenHeight = 600;
        // -1 stands for no request here, so that a request for a mode index can be told from none.
        FullScreenModeRequest = -1;
        WindowedRequest = ResizeRequest = 0;
        keysGot.clear();
        miceGot.clear();
        screen_ = Screen();
        screen_.onKey = RecordKey;
        screen_.onMouse = RecordMouse;
        SetActiveScreen(&screen_);
    }
    void TearDown() override
    {
        FlushWindowEvents();
        ResetWindowInput();
    }

    // Only the key symbol is filled in; the event's own modifier field stays 0. A test that wants
    // Ctrl, Alt or Shift must therefore queue that key's down event first and its up event
    // afterwards. SDL_PushEvent copies the event, and nothing acts on it until PumpWindowMessages
    // runs.
    static void Key(bool down, SDL_Keycode sym)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    static void Press(SDL_Keycode sym)
    {
        Key(true, sym);
        Key(false, sym);
    }
    // SDL_strlcpy cuts text that does not fit the event's fixed array and still terminates it.
    static void Text(const char* t)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, t, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    static void WindowEventOf(Uint8 kind)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        SDL_PushEvent(&e);
    }

    Screen screen_;
};

TEST_F(WindowInput, AltDigits_DeliverTheCharacterOnRelease)
{
    // The digits build a decimal number while Alt is held: 6, then 6 * 10 + 5 = 65, which is 'A'.
    // The first pump shows that nothing is delivered before Alt comes up.
    Key(true, SDLK_LALT);
    Press(SDLK_6);
    Press(SDLK_5);
    PumpWindowMessages();
    EXPECT_TRUE(keysGot.empty());
    Key(false, SDLK_LALT);
    PumpWindowMessages();
    EXPECT_EQ(keysGot, std::vector<int>{65});
}

TEST_F(WindowInput, AltDigits_FourthIsRefusedAndUnprintableIsDropped)
{
    // Collection stops at 1, 2, 7, giving 127; taking the 9 as well would have made 1279.
    // Releasing Alt then delivers nothing, because 127 is the delete control character.
    Key(true, SDLK_LALT);
    Press(SDLK_1);
    Press(SDLK_2);
    Press(SDLK_7);
    Press(SDLK_9);
    PumpWindowMessages();
    EXPECT_EQ(AltDigitCount, 3) << "the fourth digit is not collected";
    Key(false, SDLK_LALT);
    PumpWindowMessages();
    EXPECT_TRUE(keysGot.empty()) << "127 is not printable";
}

TEST_F(WindowInput, FunctionKeys_GiveMessageSlots)
{
    struct Case {
        SDL_Keycode mod;
        SDL_Keycode key;
        int slotPlusOne;
    } cases[] = {
        {0, SDLK_F4, 4},            // slot 3
        {SDLK_LCTRL, SDLK_F4, 12},  // slot 11
        {SDLK_LALT, SDLK_F4, 24},   // slot 23
        {0, SDLK_F2, 2},            // slot 1
        {SDLK_LALT, SDLK_F12, 32},  // slot 31
    };
    // A plain function key gives its number less one, Ctrl adds 8 and Alt adds 20: F4 is 3, 3 + 8
    // = 11 and 3 + 20 = 23. DialogFkeySlot holds the slot plus one, which leaves 0 free for no
    // key; it is cleared each round so that an earlier result cannot pass for a new one.
    for (const Case& c : cases) {
        DialogOpen = 1;
        DialogFkeySlot = 0;
        if (c.mod)
            Key(true, c.mod);
        Press(c.key);
        if (c.mod)
            Key(false, c.mod);
        PumpWindowMessages();
        EXPECT_EQ(DialogFkeySlot, c.slotPlusOne) << "key " << c.key << " mod " << c.mod;
    }
    EXPECT_TRUE(keysGot.empty());
}

TEST_F(WindowInput, ShiftF4_SwitchesBetweenWindowAndFullScreen)
{
    Windowed = 1;
    FullScreenModeIndex = 2;
    Key(true, SDLK_LSHIFT);
    Press(SDLK_F4);
    PumpWindowMessages();
    EXPECT_EQ(FullScreenModeRequest, 2);
    EXPECT_EQ(WindowedRequest, 0);
    // The test plays the part of the completed switch: it sets Windowed itself and withdraws the
    // first request. Shift is still down from the first half, so the second F4 needs no new Shift
    // event.
    Windowed = 0;
    FullScreenModeRequest = -1;
    Press(SDLK_F4);
    Key(false, SDLK_LSHIFT);
    PumpWindowMessages();
    EXPECT_EQ(WindowedRequest, 1);
    EXPECT_EQ(FullScreenModeRequest, -1);
}

TEST_F(WindowInput, FocusLoss_ReleasesShift)
{
    Key(true, SDLK_LSHIFT);
    PumpWindowMessages();
    // Without a held Shift at this point the later zeros would prove nothing, hence the ASSERT. No
    // key-up event is queued for Shift, so the release can come only from the loss of focus, and
    // regaining focus must not bring it back.
    ASSERT_EQ(ShiftState, 1);
    WindowEventOf(SDL_WINDOWEVENT_FOCUS_LOST);
    PumpWindowMessages();
    EXPECT_EQ(ShiftState, 0);
    EXPECT_EQ(WindowInactive, 1);
    WindowEventOf(SDL_WINDOWEVENT_FOCUS_GAINED);
    PumpWindowMessages();
    EXPECT_EQ(ShiftState, 0);
    EXPECT_EQ(WindowInactive, 0);
}

TEST_F(WindowInput, Minimise_StillRequestsResize)
{
    WindowEventOf(SDL_WINDOWEVENT_MINIMIZED);
    PumpWindowMessages();
    EXPECT_EQ(ResizeRequest, 1);
}

TEST_F(WindowInput, EditKeysAndCharacters_ReachTheScreen)
{
    // The expected list also fixes the order, which is that of the queue. SDL sends no text event
    // for Backspace and none is queued here, so its character 8 has to come from the key press.
    Press(SDLK_UP);
    Press(SDLK_DELETE);
    Press(SDLK_INSERT);
    Text("a");
    Press(SDLK_BACKSPACE);  // ignored as a key, typed as character 8
    PumpWindowMessages();
    EXPECT_EQ(keysGot, (std::vector<int>{EDIT_UP, EDIT_DELETE, EDIT_INSERT, 'a', 8}));
}

TEST_F(WindowInput, CtrlShortcuts_ConsumeTheirCharacters)
{
    // With Ctrl a letter types its place in the alphabet: A gives 1 and H gives 8. A letter used
    // as a shortcut must not deliver that character too, so V leaves EDIT_PASTE alone and S leaves
    // nothing.
    Key(true, SDLK_LCTRL);
    Press(SDLK_h);    // clears the messages; its character 8 is dropped
    Press(SDLK_s);    // screenshot
    Press(SDLK_v);    // paste
    Press(SDLK_TAB);  // results display
    Press(SDLK_a);    // not a shortcut: character 1
    Key(false, SDLK_LCTRL);
    // The events are queued but not yet handled, so this is still the mode before Tab. The mode
    // steps through three values, and 2 wraps to 0.
    int results = ResultsMode;
    PumpWindowMessages();
    EXPECT_EQ(ScreenshotRequest, 1);
    EXPECT_EQ(ResultsMode, (results + 1) % 3);
    EXPECT_EQ(keysGot, (std::vector<int>{EDIT_PASTE, 1}));
    // SetUp does not clear this request, so the test takes it back itself.
    ScreenshotRequest = 0;
}

TEST_F(WindowInput, KeyDownScreens_GetKeyCodesAndHeldKeys)
{
    // Such a screen gets the key's code, upper case for a letter, and the text event for the same
    // press must not add a second entry. KeyDownTable is indexed by the same code and holds 1
    // until the key comes up.
    screen_.keyDownCodes = 1;
    Key(true, SDLK_q);
    Text("q");
    PumpWindowMessages();
    EXPECT_EQ(keysGot, std::vector<int>{'Q'});
    EXPECT_EQ(KeyDownTable['Q'], 1);
    Key(false, SDLK_q);
    PumpWindowMessages();
    EXPECT_EQ(KeyDownTable['Q'], 0);
}

TEST_F(WindowInput, Quitting_DropsKeysAndAsksOnce)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    PumpWindowMessages();
    EXPECT_EQ(QuitRequested, 1);
    Text("x");
    PumpWindowMessages();
    EXPECT_TRUE(keysGot.empty());
    // The quit event has already set the code to 0, and the first request stands, so the 7 is
    // ignored.
    RequestQuit(7);
    EXPECT_EQ(QuitCode, 0) << "a second request changes nothing";
}

TEST_F(WindowInput, Mouse_RecordFollowsTheEvents)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    SDL_PushEvent(&e);
    Key(true, SDLK_LCTRL);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 110;
    e.button.y = 45;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 900;  // beyond the drawing width
    e.motion.y = 40;
    e.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    SDL_PushEvent(&e);
    // Each of the four events gives one record. The button event moves the pointer from (100, 50)
    // to (110, 45), hence dx 10 and dy -5. The next x, 900, lies beyond the width of 800 and is
    // not taken, while y still goes from 45 to 40.
    PumpWindowMessages();
    ASSERT_EQ(miceGot.size(), 4u);
    EXPECT_EQ(miceGot[1].buttonDown, 1 + 4) << "left with Ctrl";
    EXPECT_EQ(miceGot[1].dx, 10);
    EXPECT_EQ(miceGot[1].dy, -5);
    EXPECT_EQ(miceGot[1].leftHeld, 1);
    EXPECT_EQ(miceGot[2].dx, 0) << "outside the drawing area";
    EXPECT_EQ(miceGot[2].dy, -5);
    EXPECT_EQ(miceGot[3].wheel, 1);
    EXPECT_EQ(WheelUpThisFrame, 1);
    // MouseX runs from -1 to 1 across the 800 pixels: 110 / 400 - 1 = -0.725. The refused 900
    // would have given 1.25.
    EXPECT_FLOAT_EQ(MouseX, 110.0f / 400.0f - 1.0f);
}

TEST_F(WindowInput, HandOverMessage_RepliesAsTheDesignSays)
{
    // The entry screen is free: the replay is taken.
    Screen* entry = EntryMenuNew(nullptr);
    // Creating the entry menu also makes it the active screen in place of the recorder, and the
    // replies below depend on that.
    ASSERT_EQ(ActiveScreen, entry);
    EXPECT_EQ(OnAppMessage(1, "lap"), 1);
    EXPECT_STREQ(ReplayLoadName, "lap");
    EXPECT_EQ(ReplayLoadKind, 1);
    EXPECT_EQ(OnAppMessage(0, "lap"), 0);
    EXPECT_EQ(OnAppMessage(3, nullptr), 0) << "setups only refresh the lists";
    EXPECT_EQ(OnAppMessage(5, "lap"), 0);
    std::string longName(70, 'a');
    EXPECT_EQ(OnAppMessage(2, longName.c_str()), 4);
    // A menu open over the entry screen has the input.
    ScreenSetChild(entry, &screen_);
    SetActiveScreen(&screen_);
    EXPECT_EQ(OnAppMessage(1, "lap"), 3);
    // The accepted replay and the entry screen pointer are globals that SetUp leaves alone, so
    // they are cleared here for the tests that follow.
    ReplayLoadKind = 0;
    ReplayLoadName[0] = 0;
    EntryScreenPtr = nullptr;
}

TEST_F(WindowInput, DisplayModeKeys_SelectAndHide)
{
    ShowNames = 0;
    InfoDisplayMode = 1;
    HudLevel = 1;
    HudPanelMode = 0;
    // What a press does depends on the mode before it: F10 goes from 1 to 2, then from 2 to 0.
    // Pumping after each press lets the test see the value in between.
    Press(SDLK_F10);  // mode 2
    PumpWindowMessages();
    EXPECT_EQ(InfoDisplayMode, 2);
    Press(SDLK_F10);  // the same mode again hides the displays
    PumpWindowMessages();
    EXPECT_EQ(InfoDisplayMode, 0);
    // From the hidden state F9 selects mode 1, and the same press moves ShowNames from 1 to 2.
    ShowNames = 1;
    Press(SDLK_F9);
    PumpWindowMessages();
    EXPECT_EQ(InfoDisplayMode, 1);
    EXPECT_EQ(ShowNames, 2);
}

TEST_F(WindowInput, InjectKeyPress_RestoresTheRealModifiers)
{
    DialogOpen = 1;
    // KEY_F1 + 4 is F5, so the slot is 4 + 8 = 12 and the stored value 13. The call takes effect
    // without a pump, and the injected Ctrl must not stay behind as if it were held.
    InjectKeyPress(1, 0, 0, KEY_F1 + 4);  // Ctrl+F5: slot 12
    EXPECT_EQ(DialogFkeySlot, 13);
    EXPECT_EQ(CtrlState, 0);
}

}  // namespace

// Typed characters above 255 that code page 1252 holds become its bytes, not "Unknown key".
TEST(TypedText, UnicodeMapsToTheCodePage)
{
    // Code points 0xA0 to 0xFF keep their value as a byte. Bytes 0x80 to 0x9F stand for characters
    // from elsewhere in Unicode, such as 0x20AC for 0x80, so the code points 0x80 and 0x9F
    // themselves are control characters and give -1, as do a negative number and characters
    // outside the page.
    struct Case {
        int codePoint;
        int byte;
    } cases[] = {
        {'a', 'a'},     {0xE9, 0xE9},   {0xA0, 0xA0},   {0xFF, 0xFF},
        {0x20AC, 0x80}, {0x201C, 0x93}, {0x2014, 0x97}, {0x0160, 0x8A},
        {0x0178, 0x9F}, {0x0153, 0x9C}, {0x80, -1},     {0x9F, -1},
        {0x0100, -1},   {0x4E2D, -1},   {0x1F600, -1},  {-5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePageCharOf(c.codePoint), c.byte) << std::hex << c.codePoint;
}
