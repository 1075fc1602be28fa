// The window layer's input: SDL events become key codes, characters and mouse records in the
// order they happened; signals become close requests; message boxes never block headless.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace {

// Pushes hand-made SDL events into SDL's own queue and reads back what the window layer makes of
// them. That queue belongs to the whole process, so it is flushed before and after each test.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(WindowEventsInit(&error)) << error;
        FlushWindowEvents();
    }
    void TearDown() override { FlushWindowEvents(); }

    // Held Ctrl, Alt or Shift is simulated by pushing that key's own down event first; mod is used
    // for Num Lock only.
    static void Key(bool down, SDL_Keycode sym, Uint16 mod = 0,
                    SDL_Scancode sc = SDL_SCANCODE_UNKNOWN)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void Text(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void Window(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Every waiting event as "D<key>", "U<key>", "C<char>" or the event type number.
    static std::vector<std::string> Drain()
    {
        // The numbers are decimal: key codes after D and U, the character's code point after C.
        // Return pressed thus reads D13, C13.
        std::vector<std::string> out;
        WindowEvent e;
        while (NextWindowEvent(&e)) {
            if (e.type == WE_KEY_DOWN)
                out.push_back("D" + std::to_string(e.key));
            else if (e.type == WE_KEY_UP)
                out.push_back("U" + std::to_string(e.key));
            else if (e.type == WE_CHAR)
                out.push_back("C" + std::to_string(e.key));
            else
                out.push_back("T" + std::to_string(e.type));
        }
        return out;
    }
};

using Seq = std::vector<std::string>;

TEST_F(WindowEvents, KeyPress_ControlCharactersAndShortcutsTypeTheirCodes)
{
    Key(true, SDLK_BACKSPACE);
    Key(false, SDLK_BACKSPACE);
    Key(true, SDLK_RETURN);
    Key(true, SDLK_KP_ENTER);
    Key(true, SDLK_ESCAPE);
    // The character follows its key down directly and a release types nothing. Keypad Enter gives
    // the same 13 as Return.
    EXPECT_EQ(Drain(), (Seq{"D8", "C8", "U8", "D13", "C13", "D13", "C13", "D27", "C27"}));

    // Ctrl+C types 3 and the text event of the shortcut is dropped.
    Key(true, SDLK_LCTRL);
    Key(true, SDLK_c);
    Text("c");
    Key(false, SDLK_c);
    Key(false, SDLK_LCTRL);
    // The key code of c is that of the capital, 67, and Ctrl makes the character 67 - 64 = 3. If
    // the text event were kept, a C99 would follow.
    EXPECT_EQ(Drain(), (Seq{"D17", "D67", "C3", "U67", "U17"}));

    // Ctrl+Backspace types 127: the editors delete a word.
    Key(true, SDLK_LCTRL);
    Key(true, SDLK_BACKSPACE);
    Key(false, SDLK_BACKSPACE);
    Key(false, SDLK_LCTRL);
    EXPECT_EQ(Drain(), (Seq{"D17", "D8", "C127", "U8", "U17"}));
}

TEST_F(WindowEvents, AltDigits_TypeTheDigitsOnce)
{
    Key(true, SDLK_LALT);
    Key(true, SDLK_6);
    Text("6");
    Key(false, SDLK_6);
    Key(true, SDLK_KP_5, KMOD_NUM);
    Key(false, SDLK_KP_5, KMOD_NUM);
    Key(false, SDLK_LALT);
    // The top-row 6 arrives both as a key and as text, yet C54 may appear only once. The keypad 5
    // has no text event here and must still type C53, while its key code is 101.
    EXPECT_EQ(Drain(), (Seq{"D18", "D54", "C54", "U54", "D101", "C53", "U101", "U18"}));
}

TEST_F(WindowEvents, TextInput_DecodesUtf8)
{
    Text("a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro sign
    // One text event gives three characters: C3 A9 decodes to 0xE9 = 233, and E2 82 AC to 0x20AC =
    // 8364.
    EXPECT_EQ(Drain(), (Seq{"C97", "C233", "C8364"}));
    // AltGr (right Alt) types characters: they are kept.
    Key(true, SDLK_RALT);
    Text("@");
    Key(false, SDLK_RALT);
    EXPECT_EQ(Drain(), (Seq{"D18", "C64", "U18"}));
}

TEST_F(WindowEvents, KeyCodes_FollowTheTable)
{
    // sym decides the code where it is known; for letters outside the table the scancode does, so
    // 0xE9 on the place of the 2 key gives '2'.
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        SDL_Scancode sc;
        int key;
    } cases[] = {
        {SDLK_F4, 0, SDL_SCANCODE_F4, KEY_F1 + 3},
        {SDLK_KP_8, 0, SDL_SCANCODE_KP_8, KEY_UP},  // Num Lock off
        {SDLK_KP_8, KMOD_NUM, SDL_SCANCODE_KP_8, KEY_NUMPAD0 + 8},
        {SDLK_PAGEDOWN, 0, SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN},
        {SDLK_RSHIFT, 0, SDL_SCANCODE_RSHIFT, KEY_SHIFT},
        {SDLK_SEMICOLON, 0, SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},
        {0xF6 /* o umlaut */, 0, SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},  // by the key's place
        {0xE9 /* e acute */, 0, SDL_SCANCODE_2, '2'},
    };
    for (const Case& c : cases) {
        Key(true, c.sym, c.mod, c.sc);
        WindowEvent e;
        ASSERT_TRUE(NextWindowEvent(&e));
        EXPECT_EQ(e.type, WE_KEY_DOWN);
        EXPECT_EQ(e.key, c.key) << "sym " << c.sym << " got " << e.key << " expected " << c.key;
        // Only the first event is compared; anything else the press produced must not reach the
        // next case.
        FlushWindowEvents();
    }
}

TEST_F(WindowEvents, FocusLoss_ForgetsHeldModifiers)
{
    Key(true, SDLK_LCTRL);
    // No key up for Ctrl is pushed, as when it is released over another window. Were it still
    // taken as held, the c below would add a C3 after D67.
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    Key(true, SDLK_c);  // Ctrl was released elsewhere: a plain c
    std::vector<std::string> got = Drain();
    EXPECT_EQ(got, (Seq{"D17", "T" + std::to_string(WE_ACTIVATE), "T" + std::to_string(WE_ACTIVATE),
                        "D67"}));
}

TEST_F(WindowEvents, Mouse_ButtonsWheelAndModifiers)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
    Key(true, SDLK_LSHIFT);
    // SDL_Event is a union, so values left from the button press would show up in the wheel's
    // fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 11;
    e.button.y = 21;
    SDL_PushEvent(&e);

    WindowEvent w;
    ASSERT_TRUE(NextWindowEvent(&w));
    EXPECT_EQ(w.type, WE_MOUSE_DOWN);
    EXPECT_EQ(w.key, MOUSE_RIGHT);
    // The mask is the state after the event: the press already includes its own button, and the
    // release at the end no longer does.
    EXPECT_EQ(w.buttons, uint32_t(MOUSE_HELD_RIGHT));
    EXPECT_EQ(w.x, 10);
    // Shift was pushed after this click, so modifiers must follow the order of the queue: not set
    // here, set on the wheel record.
    EXPECT_FALSE(w.shift);
    ASSERT_TRUE(NextWindowEvent(&w));  // Shift
    ASSERT_TRUE(NextWindowEvent(&w));
    EXPECT_EQ(w.type, WE_MOUSE_WHEEL);
    EXPECT_LT(w.wheel, 0);
    EXPECT_TRUE(w.shift);
    EXPECT_EQ(w.x, 10);  // the pointer stays where it was
    ASSERT_TRUE(NextWindowEvent(&w));
    EXPECT_EQ(w.type, WE_MOUSE_UP);
    EXPECT_EQ(w.buttons, 0u);
}

TEST_F(WindowEvents, PostedEvents_ComeInOrderBeforeLaterInput)
{
    WindowEvent a;
    a.type = WE_CHAR;
    a.key = 'x';
    PostWindowEvent(a);
    Key(true, SDLK_y);
    // 'x' is character 120 and the y key has code 89, so the posted event comes out ahead of the
    // key pushed after it.
    EXPECT_EQ(Drain(), (Seq{"C120", "D89"}));
}

TEST_F(WindowEvents, QuitSignals_CloseThenQuit)
{
    ASSERT_EQ(PendingQuitSignals(), 0);
    // raise returns only after the handler has run, so both signals are pending before the first
    // read. The handlers must be in place by now, or SIGTERM would end the test process.
    raise(SIGTERM);
    raise(SIGINT);
    WindowEvent e;
    ASSERT_TRUE(NextWindowEvent(&e));
    EXPECT_EQ(e.type, WE_CLOSE);
    ASSERT_TRUE(NextWindowEvent(&e));
    EXPECT_EQ(e.type, WE_QUIT);
    EXPECT_EQ(PendingQuitSignals(), 0);
}

TEST(WindowTerminal, StandardInput_BecomesCharactersAndReturn)
{
    int saved = dup(STDIN_FILENO);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "hi\n", 3), 3);
    // With the last write end closed, the reader meets the end of input after three bytes and
    // cannot wait for more.
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    StartTerminalInput();
    std::vector<std::string> got;
    WindowEvent e;
    while (NextWindowEvent(&e))
        got.push_back(std::to_string(e.type) + ":" + std::to_string(e.key));
    // Stopped before the real standard input comes back, so the reader cannot take bytes from it.
    StopTerminalInput();
    dup2(saved, STDIN_FILENO);
    close(saved);
    std::string c = std::to_string(WE_CHAR), d = std::to_string(WE_KEY_DOWN),
                u = std::to_string(WE_KEY_UP);
    // 'h' and 'i' arrive as bare characters, 104 and 105; the newline becomes a whole Return
    // press: key down 13, character 13, key up 13.
    EXPECT_EQ(got, (Seq{c + ":104", c + ":105", d + ":13", c + ":13", u + ":13"}));
}

TEST(WindowMessageBox, Headless_WritesStandardErrorAndAnswersNo)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    testing::internal::CaptureStderr();
    MessageBoxResult r = ShowMessageBox("Overwrite the existing file?", "A different file",
                                        MB_ICON_QUESTION, MB_BUTTONS_YES_NO);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, MB_RESULT_NO);
    // The title comes first, then the text; neither string ends in a newline, so the box adds it.
    EXPECT_EQ(err, "A different file : Overwrite the existing file?\n");
}

}  // namespace
