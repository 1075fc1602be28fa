// The text editor: typing and cursor keys, the protected prefix, the byte limits with their
// refusals, carets, file-name escapes and colour codes, history recall, copy and paste through
// the clipboard, trim, function-key lines, name comparison, and the input method and keyboard
// layout fed as synthetic SDL events through the window layer.
#include "ui/textentry.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/window.h"
#include "common/messagelists.h"
#include "core/messages.h"
#include "platform/os/userlang.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "ui/font.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/textfixture.h"
#include "ui/uisettings.h"

namespace {

// The Windows code pages of the font's ten tables, in code-page order.
constexpr uint16_t kEntryPageNumbers[FONT_CODE_PAGES] = {1252, 1250, 1254, 1257, 932,
                                                         1251, 1253, 950,  936,  949};
// Shift-JIS: lead 0x82 with the trails of two kana.
constexpr uint8_t kKanaA = 0xA0, kKanaKa = 0xA9;  // U+3042, U+304B
// Code page 1251: the capital and small Zhe.
constexpr uint8_t kZheCapital = 0xC6, kZheSmall = 0xE6;

int CountEntryMessages(const char* text)
{
    int n = 0;
    for (int i = 0; i < MessageLineCount(); i++)
        n += std::strcmp(MessageLineText(i), text) == 0;
    return n;
}

void EntryScreenKey(Screen*, int code)
{
    TextEntryKey(code);
}

class TextEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillFixtureFont();
        for (int t = 0; t < FONT_CODE_PAGES; t++) {
            FontTable& table = FontTables[size_t(t)];
            table.codePage = kEntryPageNumbers[t];
            // Letters above 127 look different in every table.
            for (int b = 0xC0; b < 0x100; b++)
                if (b != 0xC9 && b != 0xE9)
                    table.map[b - 32].slot = uint16_t(200 + t * 64 + (b - 0xC0));
        }
        DbPages[0].entries[kKanaA - 64].unit = 0x3042;
        DbPages[0].entries[kKanaKa - 64].unit = 0x304B;
        EmptyMessageLists();
        TextEntry = TextEntryState{};
        TextEntryInvalidKeys = 0;
        KeyboardCodePage = 0;
        CtrlState = 0;
        TextEntryOpen = 0;
        DialogFkeySlot = 0;
        unsetenv("SDL_IM_MODULE");
        unsetenv("XMODIFIERS");
        OverrideUserLanguage(0x09, 1);
    }
    void TearDown() override
    {
        ClearFixtureFont();
        EmptyMessageLists();
        TextEntry = TextEntryState{};
        KeyboardCodePage = 0;
        CtrlState = 0;
        TextEntryOpen = 0;
        unsetenv("SDL_IM_MODULE");
        OverrideUserLanguage(-1, 0);
    }

    static void Type(const char* text)
    {
        for (const char* c = text; *c; c++)
            TextEntryKey(uint8_t(*c));
    }
    static void CtrlKey(int code)
    {
        CtrlState = 1;
        TextEntryKey(code);
        CtrlState = 0;
    }
    static std::string Coded() { return TextEntry.coded; }
    static int Cells()
    {
        int n = 0;
        while (n < TEXT_ENTRY_MAX && TextEntry.cells[n].ch)
            n++;
        return n;
    }
};

TEST_F(TextEntryTest, CursorMovesStopAtThePrefix)
{
    TextEntryStart(96, "/say ", -1, CHARSET_ANY);
    EXPECT_EQ(TextEntry.prefix, 5);
    Type("hello big world");
    EXPECT_EQ(Coded(), "/say hello big world");
    EXPECT_EQ(TextEntry.cursor, 20);
    EXPECT_EQ(TextEntry.cursorOffset, 20);

    struct Step {
        int code;
        bool ctrl;
        int cursor;
        const char* coded;
    } steps[] = {
        {EDIT_LEFT, true, 15, nullptr},   // start of "world"
        {EDIT_LEFT, true, 11, nullptr},   // start of "big"
        {EDIT_RIGHT, true, 15, nullptr},  // just after the next blank
        {EDIT_LEFT, false, 14, nullptr},
        {EDIT_HOME, false, 5, nullptr},
        {EDIT_LEFT, false, 5, nullptr},
        {EDIT_LEFT, true, 5, nullptr},
        {8, false, 5, "/say hello big world"},     // Backspace at the prefix
        {' ', false, 5, "/say hello big world"},   // no leading blank
        {EDIT_DELETE, true, 5, "/say big world"},  // the word and its blank
        {EDIT_DELETE, false, 5, "/say ig world"},
        {EDIT_END, false, 13, nullptr},
        {127, false, 8, "/say ig "},  // Ctrl+Backspace: back to the blank
        {127, false, 5, "/say "},
        {8, false, 5, "/say "},
    };
    for (const Step& s : steps) {
        if (s.ctrl)
            CtrlKey(s.code);
        else
            TextEntryKey(s.code);
        EXPECT_EQ(TextEntry.cursor, s.cursor) << "code " << s.code;
        if (s.coded) {
            EXPECT_EQ(Coded(), s.coded) << "code " << s.code;
        }
    }
    EXPECT_EQ(TextEntryInvalidKeys, 0);
}

TEST_F(TextEntryTest, OutOfRangeStateIsBroughtBack)
{
    TextEntryStart(96, "ab", 1, CHARSET_ANY);
    TextEntry.cursor = 90;
    TextEntryKey('c');
    EXPECT_EQ(Coded(), "abc");
    TextEntry.cursor = -4;
    TextEntryKey('d');
    EXPECT_EQ(Coded(), "adbc") << "not before the prefix";
    TextEntry.prefix = 50;
    TextEntryKey(8);
    EXPECT_EQ(Coded(), "adbc") << "the prefix covers the whole row";
    TextEntry.maxChars = 500;
    TextEntry.prefix = 0;
    TextEntryKey('e');
    EXPECT_EQ(Coded(), "adbce");
    TextEntry.maxChars = 0;
    TextEntryKey('f');
    EXPECT_EQ(InsertChar('f'), 0);
    TextEntryTrim();
    EXPECT_EQ(Coded(), "adbce") << "no entry open";
}

TEST_F(TextEntryTest, ByteLimitsRefuseWithInvalidKey)
{
    struct Case {
        int maxChars;
        const char* start;
        int length;  // coded bytes that stand
    } cases[] = {
        {96, "", 95},      // a chat line
        {96, "/", 63},     // a command line
        {96, "/me ", 95},  // an action line
        {96, "/ME ", 95},  // in either case
        {96, "/mex", 63},  // not an action line
        {40, "/", 39},     // a short entry keeps its own limit
        {64, "/", 63},     //
        {65, "/", 63},     // room for 64: the command limit holds
    };
    for (const Case& c : cases) {
        TextEntryStart(c.maxChars, nullptr, 0, CHARSET_ANY);
        TextEntryInvalidKeys = 0;
        Type(c.start);
        for (int i = 0; i < 120; i++)
            TextEntryKey('a');
        EXPECT_EQ(int(Coded().size()), c.length) << c.maxChars << " " << c.start;
        const int typed = int(std::strlen(c.start)) + 120;
        EXPECT_EQ(TextEntryInvalidKeys, typed - c.length) << c.maxChars << " " << c.start;
        EXPECT_EQ(TextEntry.roomLeft, c.maxChars - 1 - c.length);
    }
    // A caret takes two bytes: at one byte of room it is refused and the line stays.
    TextEntryStart(6, nullptr, 0, CHARSET_ANY);
    Type("abcd");
    TextEntryInvalidKeys = 0;
    TextEntryKey('^');
    EXPECT_EQ(Coded(), "abcd");
    EXPECT_EQ(TextEntryInvalidKeys, 1);
}

TEST_F(TextEntryTest, CodedTextOfCaretsEscapesAndColours)
{
    struct Case {
        int charset;
        std::vector<int> keys;  // 1000 + d: Ctrl + digit d
        const char* coded;
    } cases[] = {
        {CHARSET_ANY, {'a', '^', 'b'}, "a^^b"},
        {CHARSET_FILE, {'x', '*', 'y', ':', '\\', '|'}, "x^ay^c^d^v"},
        {CHARSET_FILE, {'.', 'c', '.'}, "c."},  // no leading dot in a file name
        {CHARSET_ANY, {'*', '.'}, "*."},
        {CHARSET_ANY, {1001, 'a', 'b', ' ', 'c'}, "^1ab c"},
        {CHARSET_ANY, {1001, 'a', 1002, ' ', 1001, 'b'}, "^1a b"},  // blanks take no colour
        {CHARSET_ANY, {1003, 'a', 1008, 'b'}, "^3a^9b"},
        {CHARSET_ANY, {1008, 'a'}, "a"},
        {CHARSET_ANY, {'a', 1000 + KEY_NUMPAD0 + 4 - '0', 'b'}, "a^4b"},
    };
    for (const Case& c : cases) {
        TextEntryStart(96, nullptr, 0, c.charset);
        for (int k : c.keys) {
            if (k >= 1000)
                CtrlKey(k - 1000 + '0');
            else
                TextEntryKey(k);
        }
        EXPECT_EQ(Coded(), c.coded);
    }
}

TEST_F(TextEntryTest, LayoutAndComposeKeepTheText)
{
    struct Case {
        const char* start;
        const char* coded;  // after laying out and composing again
        int cells;
    } cases[] = {
        {"^1ab^^c", "^1ab^^c", 4},
        {"^Cx^La", "^Cxa", 2},  // code page C shows x with another glyph, a with the same
        {"^Ca^Lb", "ab", 2},    // the same glyph: no switch
        {"^9a^2", "a", 1},
        {"a^ab^", "a*b^^", 4},  // an escape letter and a caret at the end
        {"^J\x82\xA0z", "^J\x82\xA0z", 2},
        {"a\x01\x1f"
         "b",
         "ab", 2},
    };
    for (const Case& c : cases) {
        TextEntryStart(96, c.start, 0, CHARSET_ANY);
        EXPECT_EQ(Coded(), c.coded) << c.start;
        EXPECT_EQ(Cells(), c.cells) << c.start;
        EXPECT_EQ(TextEntry.cursor, c.cells);
    }
    TextEntryStart(96, "^J\x82\xA0", 0, CHARSET_ANY);
    EXPECT_EQ(TextEntry.cells[0].trail, kKanaA);
    EXPECT_EQ(TextEntry.cells[0].codePage, 4);
}

TEST_F(TextEntryTest, DoubleByteCharactersAndSingleByteEntries)
{
    KeyboardCodePage = 4;
    TextEntryStart(96, nullptr, 0, CHARSET_ANY);
    EXPECT_EQ(InsertChar(0x82), 1) << "the lead byte waits";
    EXPECT_EQ(Cells(), 0);
    EXPECT_EQ(InsertChar(kKanaKa), 1);
    EXPECT_EQ(Cells(), 1);
    EXPECT_EQ(Coded(), "^J\x82\xA9");
    TextEntryKey(8);
    EXPECT_EQ(Coded(), "");

    TextEntryStart(96, nullptr, 0, CHARSET_SINGLE);
    EXPECT_EQ(InsertChar(0x82), 0);
    EXPECT_EQ(TextEntryInvalidKeys, 1);
    EXPECT_EQ(InsertChar('a'), 1);
    EXPECT_EQ(Coded(), "a");
}

TEST_F(TextEntryTest, HistoryRecallsNewestFirst)
{
    AddMessage("first", MSG_COLOUR_NORMAL);
    AddMessage("^2second", MSG_COLOUR_CHAT);
    TextEntryStart(96, nullptr, 0, CHARSET_ANY);
    struct Step {
        int code;
        const char* coded;
    } steps[] = {
        {EDIT_DOWN, ""},         {EDIT_UP, "^2second"}, {EDIT_UP, "first"},    {EDIT_UP, "first"},
        {EDIT_DOWN, "^2second"}, {EDIT_DOWN, ""},       {EDIT_UP, "^2second"},
    };
    for (const Step& s : steps) {
        TextEntryKey(s.code);
        EXPECT_EQ(Coded(), s.coded) << s.code;
    }
    EXPECT_EQ(TextEntry.cursor, 6);

    // File names and prefixed lines do not browse.
    TextEntryStart(96, nullptr, 0, CHARSET_FILE);
    TextEntryKey(EDIT_UP);
    EXPECT_EQ(Coded(), "");
    TextEntryStart(96, "/", -1, CHARSET_ANY);
    TextEntryKey(EDIT_UP);
    EXPECT_EQ(Coded(), "/");
}

TEST_F(TextEntryTest, TrimAndFunctionKeyLines)
{
    TextEntryStart(96, "  a b  ", 0, CHARSET_ANY);
    TextEntryTrim();
    EXPECT_EQ(Coded(), "a b");
    EXPECT_EQ(TextEntry.cursor, 3);
    TextEntryStart(96, ". .x. ", 0, CHARSET_FILE);
    TextEntryTrim();
    EXPECT_EQ(Coded(), "x.");
    TextEntryStart(96, "/ ", -1, CHARSET_ANY);
    TextEntryTrim();
    EXPECT_EQ(Coded(), "/ ") << "the prefix stays";

    std::snprintf(FkeyMessages[2], FKEY_BYTES, "^1gg");
    TextEntryStart(96, nullptr, 0, CHARSET_ANY);
    DialogFkeySlot = 3;
    EXPECT_EQ(TextEntryHotkeyLine(), 1);
    EXPECT_EQ(DialogFkeySlot, 0);
    EXPECT_EQ(Coded(), "^1gg");
    EXPECT_EQ(TextEntryHotkeyLine(), 0) << "nothing pending";

    TextEntryStart(4, nullptr, 0, CHARSET_ANY);
    DialogFkeySlot = 3;
    EXPECT_EQ(TextEntryHotkeyLine(), 0) << "only part went in";
    EXPECT_EQ(Coded(), "^1g");
    FkeyMessages[2][0] = 0;
}

TEST_F(TextEntryTest, NamesCompareWithoutCodesAndCase)
{
    struct Case {
        const char* a;
        int width;
        const char* b;
        int equal;
    } cases[] = {
        {"^1Bob", 3, "bob", 1},
        {"^1B^2o^3b", 3, "^7BOB", 1},
        {"Bob^^", 4, "bob^", 1},
        {"^J\x82\xA0x", 2, "^J\x82\xA0X", 1},  // a double-byte character counts once
        {"Bob", 3, "Rob", 0},
        {"", 0, "^1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextWidthOf(c.a), c.width) << c.a;
        EXPECT_EQ(TextLayoutEqual(c.b), c.equal) << c.a << " " << c.b;
    }
}

TEST_F(TextEntryTest, CodePagesHoldTheirCharacters)
{
    struct Case {
        int codePoint;
        int page;
        int holding;  // CodePageHolding with page preferred
        uint8_t ch, trail;
    } cases[] = {
        {'a', 5, 5, 'a', 0},
        {0x0416, 0, 5, kZheCapital, 0},  // Zhe: only code page 1251 holds
                                         // it as one byte
        {0x20AC, 0, 0, 0x80, 0},
        {0x3042, 0, 4, 0x82, kKanaA},
        {0x4E2D, 0, -1, 0, 0},
        {0xE9, 5, 0, 0xE9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePageHolding(c.codePoint, c.page), c.holding) << std::hex << c.codePoint;
        if (c.holding < 0)
            continue;
        uint8_t ch = 0, trail = 0;
        ASSERT_EQ(CodePageCharacter(c.codePoint, c.holding, &ch, &trail), 1);
        EXPECT_EQ(ch, c.ch);
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(CodePageUnicode(c.holding, ch, trail), c.codePoint);
    }
    EXPECT_EQ(CodePageUnicode(4, 0x82, 0x41), -1) << "a trail without a character";
    EXPECT_EQ(CodePageUnicode(4, 0x82, 0), -1) << "a lead byte alone";
    EXPECT_EQ(CodePageUnicode(12, 'a', 0), -1);
}

// The window layer with a hidden window (the offscreen driver in tests): the clipboard, typed
// text and the input method's events.
class TextEntryWindow : public TextEntryTest {
protected:
    void SetUp() override
    {
        TextEntryTest::SetUp();
        std::string error;
        WindowDesc desc;
        desc.visible = false;
        desc.openGl = false;
        if (!OpenWindow(desc, &error))
            GTEST_SKIP() << error;
        FlushWindowEvents();
        ResetWindowInput();
        GraphicsWanted = 1;
        screen_ = Screen();
        screen_.onKey = EntryScreenKey;
        SetActiveScreen(&screen_);
        TextEntryOpen = 1;
        TextEntryStart(96, nullptr, 0, CHARSET_ANY);
        ImeEntryBegin();
    }
    void TearDown() override
    {
        FlushWindowEvents();
        ResetWindowInput();
        CloseWindow();
        WindowShutdown();
        TextEntryTest::TearDown();
    }
    static void TextInput(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
        PumpWindowMessages();
    }
    static void TextEditing(const char* utf8, int cursor)
    {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
        e.edit.start = cursor;
        SDL_PushEvent(&e);
        PumpWindowMessages();
    }

    Screen screen_;
};

TEST_F(TextEntryWindow, CopyThenPasteKeepsColoursAndCodePages)
{
    CtrlKey('3');
    TextInput("ab");
    ASSERT_EQ(InsertCharCp(kZheSmall, 0, 5, 1), 1);
    ASSERT_EQ(Coded(), "^3ab^C^1\xE6");
    TextEntryKey(EDIT_COPY);
    EXPECT_EQ(GetClipboardText(), "ab\xD0\xB6") << "the plain characters as UTF-8";
    EXPECT_STREQ(TextEntry.copyText, "ab\xE6");
    TextEntryKey(EDIT_PASTE);
    // Code page C shows a and b as code page L does: no switch back for them.
    EXPECT_EQ(Coded(), "^3ab^C^1\xE6^3ab^1\xE6");
    EXPECT_EQ(Cells(), 6);
    EXPECT_EQ(TextEntry.cursor, 6);

    // A foreign text: the current colour, each character in a code page that holds it.
    TextEntryStart(96, nullptr, 0, CHARSET_ANY);
    CtrlKey('2');
    ASSERT_TRUE(SetClipboardText("x\xE2\x82\xAC\xD0\x96\xE4\xB8\xAD"
                                 "y"));  // x € Zhe (CJK) y
    TextEntryKey(EDIT_PASTE);
    EXPECT_EQ(Coded(), "^2x\x80^C\xC6y") << "the character no page holds is left out";
    EXPECT_EQ(TextEntry.cells[2].codePage, 5);
    EXPECT_EQ(TextEntry.cells[2].colour, 2);

    // Pasting stops at the first refused character.
    TextEntryStart(4, nullptr, 0, CHARSET_ANY);
    ASSERT_TRUE(SetClipboardText("abcdef"));
    TextEntryKey(EDIT_PASTE);
    EXPECT_EQ(Coded(), "abc");
    EXPECT_EQ(TextEntryInvalidKeys, 1);
}

TEST_F(TextEntryWindow, CyrillicTypingSwitchesTheCodePageOnce)
{
    TextInput("a\xD0\x96\xD0\xB6");  // a, Zhe, zhe
    EXPECT_EQ(KeyboardCodePage, 5);
    EXPECT_EQ(Coded(), "a^C\xC6\xE6");
    EXPECT_EQ(TextEntry.cells[1].codePage, 5);
    EXPECT_EQ(TextEntry.cells[2].ch, kZheSmall);
    EXPECT_EQ(CountEntryMessages("Keyboard : Cyrillic"), 1);

    // The layout check keeps what the typing showed while the layout's keys stay.
    CheckKeyboardLayout(1);
    CheckKeyboardLayout(1);
    TextInput("\xD0\xB6");
    EXPECT_EQ(KeyboardCodePage, 5);
    EXPECT_EQ(CountEntryMessages("Keyboard : Cyrillic"), 1);
    EXPECT_EQ(MessageLineCount(), 1);

    // A Latin letter that code page 1251 lacks goes back to Latin 1, told once.
    TextInput("\xC3\xA9");
    EXPECT_EQ(KeyboardCodePage, 0);
    EXPECT_EQ(CountEntryMessages("Keyboard : Latin 1"), 1);
    EXPECT_EQ(TextEntry.cells[4].ch, 0xE9);
    EXPECT_EQ(TextEntry.cells[4].codePage, 0);
}

TEST_F(TextEntryWindow, CompositionIsShownThenCommitted)
{
    TextEditing("\xE3\x81\x8B\xE3\x81\x82", 1);  // ka, a; the cursor after ka
    EXPECT_TRUE(ImeComposing());
    EXPECT_STREQ(ImeCompositionText(), "\x82\xA9\x82\xA0");
    EXPECT_EQ(ImeCompositionCursor(), 2);
    EXPECT_EQ(KeyboardCodePage, 4);
    EXPECT_EQ(CountEntryMessages("Keyboard : Japanese"), 1);
    EXPECT_EQ(Coded(), "") << "nothing goes in while composing";
    EXPECT_EQ(ImeActive(), 1) << "a composition shows the input method open";
    const UiColour* colour = nullptr;
    const char* label = nullptr;
    EXPECT_EQ(TextEntryColours(&colour, &label), 0);
    EXPECT_EQ(colour, &UiTextSelected);
    EXPECT_STREQ(label, "\x95");

    TextEditing("", 0);
    EXPECT_FALSE(ImeComposing());
    TextInput("\xE3\x81\x8B\xE3\x81\x82");
    EXPECT_EQ(Coded(), "^J\x82\xA9\x82\xA0");
    EXPECT_EQ(Cells(), 2);

    // Ending the entry closes the input method and remembers it for the next entry.
    ImeEntryEnd();
    EXPECT_EQ(TextEntry.imeOpen, 0);
    EXPECT_EQ(TextEntry.roomLeft, 0);
    EXPECT_EQ(TextEntry.rememberedState, 5);
    TextEntryStart(96, nullptr, 0, CHARSET_ANY);
    ImeEntryBegin();
    EXPECT_EQ(TextEntry.imeOpen, 1);
    EXPECT_EQ(ImeActive(), 1);

    // A composition longer than the room left is told with InvalidKey.
    TextEntryStart(3, nullptr, 0, CHARSET_ANY);
    TextEditing("\xE3\x81\x8B\xE3\x81\x82", 2);
    EXPECT_EQ(TextEntryInvalidKeys, 1);
    EXPECT_EQ(ImeCompositionCursor(), 4);

    // Outside an entry a composition is nobody's.
    TextEntryOpen = 0;
    TextEditing("\xE3\x81\x8B", 1);
    EXPECT_FALSE(ImeComposing());
}

TEST_F(TextEntryWindow, ChineseInputMethodNameIsShown)
{
    struct Case {
        const char* module;
        int sub;  // Chinese sub-language: 1 Taiwan, 2 PRC
        int page;
        const char* message;
        const char* name;
    } cases[] = {
        {"fcitx", 2, 8, "Keyboard : Simplified Chinese", "fcitx"},
        {"Chinese (Traditional) - Quick", 1, 7, "Keyboard : Traditional Chinese", "Quick"},
    };
    for (const Case& c : cases) {
        EmptyMessageLists();
        setenv("SDL_IM_MODULE", c.module, 1);
        OverrideUserLanguage(0x04, c.sub);
        CheckKeyboardLayout(1);
        EXPECT_EQ(KeyboardCodePage, c.page);
        EXPECT_EQ(CountEntryMessages(c.message), 1);
        EXPECT_EQ(KeyboardImeLayout, 1);
        EXPECT_STREQ(KeyboardLayoutName, c.name);
        EXPECT_EQ(KeyboardLayoutNameTime, 3000);
        const UiColour* colour = nullptr;
        const char* label = nullptr;
        EXPECT_EQ(TextEntryColours(&colour, &label), 1);
        EXPECT_EQ(colour, &UiTextUnselected) << "the input method is not open yet";
        EXPECT_STREQ(label, "E");
    }
    // A layout change reaches the check through the window layer and the frame loop's
    // ImeInit, which also closes an input method left open without an entry. Without an
    // input method a Latin layout types Latin 1 and clears the flag, told once.
    unsetenv("SDL_IM_MODULE");
    EmptyMessageLists();
    TextEntry.imeOpen = 1;
    TextEntryOpen = 0;
    SDL_Event e{};
    e.type = SDL_KEYMAPCHANGED;
    for (int i = 0; i < 2; i++) {
        SDL_PushEvent(&e);
        PumpWindowMessages();
        ASSERT_EQ(ImeInitRequested, 1);
        ImeInitRequested = 0;
        ImeInit();
    }
    EXPECT_EQ(TextEntry.imeOpen, 0);
    EXPECT_EQ(KeyboardCodePage, 0);
    EXPECT_EQ(KeyboardImeLayout, 0);
    EXPECT_STREQ(KeyboardLayoutName, "");
    EXPECT_EQ(MessageLineCount(), 1);
    EXPECT_EQ(CountEntryMessages("Keyboard : Latin 1"), 1);
}

}  // namespace
