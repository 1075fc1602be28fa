// Text blocks read with wrapping, the page search and the language fallback of the help
// files, and the help screen's buttons and keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/testfiles.h"
#include "core/messages.h"
#include "core/session.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/font.h"
#include "ui/helppage.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/textfixture.h"
#include "zyndata/help_file.h"

namespace {

// Reads a block from text as a file, with a width no line reaches unless given.
TextBlock BlockFromText(const std::string& text, float width = 1e9f,
                        const char* firstLine = nullptr)
{
    TextBlock block;
    TextBlockInit(&block, 1);
    std::string copy = text;
    FILE* f = fmemopen(copy.data(), copy.size() ? copy.size() : 1, "rb");
    EXPECT_NE(f, nullptr);
    if (f) {
        TextBlockRead(&block, f, firstLine, 0.03f, width);
        std::fclose(f);
    }
    return block;
}

std::string HelpRepeat(char c, int n)
{
    return std::string(size_t(n), c);
}

TEST(TextBlockRead, WrapsAtTheLastBreakOfTheLastQuarterElseCuts)
{
    struct Case {
        std::string text;
        std::string line0, line1;
    };
    const std::string a127 = HelpRepeat('a', 127);
    const Case cases[] = {
        // 127 characters without a blank: cut at 127.
        {a127 + "bcd", a127, "bcd"},
        // A blank in the last quarter: the break character stays, the rest moves on.
        {HelpRepeat('x', 110) + " " + HelpRepeat('y', 20), HelpRepeat('x', 110) + " ",
         HelpRepeat('y', 20)},
        {HelpRepeat('x', 100) + ")" + HelpRepeat('y', 30), HelpRepeat('x', 100) + ")",
         HelpRepeat('y', 30)},
        {HelpRepeat('x', 120) + "-" + HelpRepeat('y', 10), HelpRepeat('x', 120) + "-",
         HelpRepeat('y', 10)},
        // A blank before the last quarter is not used.
        {HelpRepeat('x', 10) + " " + HelpRepeat('y', 120),
         HelpRepeat('x', 10) + " " + HelpRepeat('y', 116), "yyyy"},
        // A line break exactly at 127 starts the next line without a wrap.
        {a127 + "\nnext", a127, "next"},
    };
    for (const Case& c : cases) {
        const TextBlock block = BlockFromText(c.text);
        EXPECT_EQ(std::string(block.lines[0]), c.line0) << c.text;
        EXPECT_EQ(std::string(block.lines[1]), c.line1) << c.text;
        EXPECT_EQ(block.lines[2][0], 0) << c.text;
    }
}

TEST(TextBlockRead, WrapsAtTheMeasuredWidth)
{
    FillFixtureFont();
    // Measured at 0.85 x 0.03 (cells 0.01275 wide): "word " is a few cells, so a width of 0.3
    // holds about four words.
    const TextBlock block = BlockFromText("word word word word word word word word word", 0.3f);
    const int lines = TextBlockLineCount(block);
    EXPECT_GT(lines, 1);
    std::string joined;
    for (int i = 0; i < lines; i++) {
        const std::string line = block.lines[i];
        EXPECT_GT(line.size(), 7u) << "line " << i;
        if (i + 1 < lines)
            EXPECT_EQ(line.back(), ' ') << "line " << i << ": " << line;
        joined += line;
    }
    EXPECT_EQ(joined, "word word word word word word word word word");
    ClearFixtureFont();
}

TEST(TextBlockRead, ACutNeverSplitsADoubleBytePair)
{
    FillFixtureFont();
    const int savedCodePage = LangCodePage;
    LangCodePage = 4;  // the fixture's double-byte code page, lead byte 0x82
    ClearMessages();
    struct Case {
        std::string text;
        std::string line0, line1;
        bool reported;
    };
    const std::string pair = "\x82\x40";
    const Case cases[] = {
        // The lead byte would end the line: it moves on with its trail byte.
        {HelpRepeat('a', 126) + pair + "b", HelpRepeat('a', 126), pair + "b", false},
        // A whole pair at the end stays.
        {HelpRepeat('a', 125) + pair + "bc", HelpRepeat('a', 125) + pair, "bc", false},
        // A control character in a line that has to be cut is reported.
        {"\t" + HelpRepeat('a', 126) + "b", "\t" + HelpRepeat('a', 126), "b", true},
    };
    for (const Case& c : cases) {
        ClearMessages();
        TextBlock block;
        TextBlockInit(&block, 0);
        std::string copy = c.text;
        FILE* f = fmemopen(copy.data(), copy.size(), "rb");
        ASSERT_NE(f, nullptr);
        TextBlockRead(&block, f, nullptr, 0.03f, 1e9f);
        std::fclose(f);
        EXPECT_EQ(std::string(block.lines[0]), c.line0);
        EXPECT_EQ(std::string(block.lines[1]), c.line1);
        const int n = MessageLineCount();
        const std::string last = n > 0 && MessageLineText(n - 1) ? MessageLineText(n - 1) : "";
        EXPECT_EQ(last == "Invalid character", c.reported) << last;
    }
    LangCodePage = savedCodePage;
    ClearFixtureFont();
}

TEST(TextBlockRead, CommentsEmptyLinesEndsAndLimits)
{
    struct Case {
        std::string text;
        const char* firstLine;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The at sign makes the first line a comment.
        {"@ made by hand\nHello\nworld\n", nullptr, {"Hello", "world"}},
        // Empty lines before the text are skipped, those inside kept, those after not counted.
        {"\n\r\n\nfirst\n\nthird\n\n\n", nullptr, {"first", "", "third"}},
        // CR LF is one line end.
        {"one\r\ntwo\r\n", nullptr, {"one", "two"}},
        // A backslash at the start of a line ends the block; elsewhere it is text.
        {"a\\b\n\\next page\nmore", nullptr, {"a\\b"}},
        // A given first line comes first.
        {"body", "Title", {"Title", "body"}},
    };
    for (const Case& c : cases) {
        const TextBlock block = BlockFromText(c.text, 1e9f, c.firstLine);
        ASSERT_EQ(TextBlockLineCount(block), int(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); i++)
            EXPECT_EQ(std::string(block.lines[i]), c.lines[i]) << c.text;
    }
}

TEST(TextBlockRead, TwentyLinesAtMost)
{
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "line " + std::to_string(i) + "\n";
    TextBlock block = BlockFromText(text);
    EXPECT_EQ(TextBlockLineCount(block), TEXT_BLOCK_LINES);
    EXPECT_STREQ(block.lines[19], "line 19");
    // Wrapping past the last line drops the rest as well.
    block = BlockFromText(HelpRepeat('z', 127 * 25));
    EXPECT_EQ(TextBlockLineCount(block), TEXT_BLOCK_LINES);
    EXPECT_EQ(std::string(block.lines[19]), HelpRepeat('z', 127));
}

TEST(TextBlock, LineCountLimitAndDraw)
{
    TextBlock block;
    TextBlockInit(&block, 0);
    EXPECT_EQ(TextBlockLineCount(block), 0);
    std::snprintf(block.lines[0], TEXT_BLOCK_LINE_SIZE, "a");
    std::snprintf(block.lines[3], TEXT_BLOCK_LINE_SIZE, "d");
    std::snprintf(block.lines[5], TEXT_BLOCK_LINE_SIZE, "f");
    EXPECT_EQ(TextBlockLineCount(block), 6);  // empty lines 1, 2 and 4 count

    ButtonsReset();
    EXPECT_EQ(TextBlockDraw(block, -0.5f, 0.5f, 0.0f, 0.1f, nullptr), 6);
    ASSERT_EQ(ButtonCount, 3);
    EXPECT_EQ(Buttons[1].type, BT_LABEL);
    EXPECT_FLOAT_EQ(Buttons[1].y1, 0.3f);  // line 3: empty lines take their step
    EXPECT_FLOAT_EQ(Buttons[2].y2, 0.6f);
    ButtonsReset();

    EXPECT_EQ(TextBlockLimit(&block, 4), 2);
    EXPECT_EQ(TextBlockLineCount(block), 4);
    EXPECT_EQ(block.lines[5][0], 0);
    EXPECT_EQ(TextBlockLimit(&block, 0), 0);
    EXPECT_EQ(TextBlockLineCount(block), 0);
}

// Reads the page of key from the text the way the help screen does.
std::string PageFrom(const std::string& text, const char* key)
{
    std::string copy = text;
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (!f)
        return "(no file)";
    std::string result = "(not found)";
    if (HelpFindPage(f, key)) {
        TextBlock block;
        TextBlockInit(&block, 1);
        TextBlockRead(&block, f, nullptr, 0.03f, 1e9f);
        result.clear();
        for (int i = 0; i < TextBlockLineCount(block); i++)
            result += std::string(block.lines[i]) + "|";
    }
    std::fclose(f);
    return result;
}

TEST(HelpFindPage, FirstPageWhoseKeyBeginsWithTheKey)
{
    struct Case {
        const char* text;
        const char* key;
        const char* page;
    };
    const Case cases[] = {
        {"\\alpha\nA\n\\beta\nB\n", "beta", "B|"},
        {"\\alpha\nA\n\\beta\nB\n", "alpha", "A|"},
        // A key that begins another key finds whichever comes first.
        {"\\abcdef\nlong\n\\abc\nshort\n", "abc", "def|long|"},
        {"\\abc\nshort\n\\abcdef\nlong\n", "abc", "short|"},
        {"\\abc\nshort\n\\abcdef\nlong\n", "abcdef", "long|"},
        // Case matters.
        {"\\Alpha\nA\n", "alpha", "(not found)"},
        {"no pages here", "alpha", "(not found)"},
        // An empty key is found at the first backslash.
        {"intro\\x\nX\n", "", "x|X|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageFrom(c.text, c.key), c.page) << c.text << " key " << c.key;
}

class HelpFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeFolder("data"));
        ASSERT_TRUE(MakeFolder("data/language"));
        std::string error;
        ASSERT_TRUE(WriteHelpFile("data/language/help.txt",
                                  {{"shared", "English shared"}, {"english_only", "Only here"}},
                                  &error))
            << error;
        ASSERT_TRUE(WriteHelpFile("data/language/help_Partner.txt",
                                  {{"shared", "Partner shared"}, {"partner_only", "Partner"}},
                                  &error))
            << error;
        ASSERT_TRUE(WriteHelpFile("data/language/help_Own.txt", {{"shared", "Own shared"}}, &error))
            << error;
        ButtonsReset();
    }
    void TearDown() override
    {
        LanguageName[0] = 0;
        HelpPartnerLanguage[0] = 0;
        SetActiveScreen(nullptr);
        ButtonsReset();
    }
    std::string Shown(const char* language, const char* partner, const char* key, int* latin)
    {
        std::snprintf(LanguageName, sizeof LanguageName, "%s", language);
        std::snprintf(HelpPartnerLanguage, sizeof HelpPartnerLanguage, "%s", partner);
        HelpScreenOpen(nullptr, "Help", key, HELP_BUTTONS_OK);
        *latin = HelpScreenText().latin;
        return HelpScreenText().lines[0];
    }

    ScopedWorkDir dir_;
};

TEST_F(HelpFiles, PagesComeFromTheFirstFileThatHoldsThem)
{
    struct Case {
        const char* language;
        const char* partner;
        const char* key;
        const char* shown;
        int latin;
    };
    const Case cases[] = {
        {"Own", "Partner", "shared", "Own shared", 0},
        {"Own", "Partner", "partner_only", "Partner", 0},
        {"Own", "Partner", "english_only", "Only here", 1},
        {"Own", "", "partner_only", "", 0},  // no partner: not looked for there
        {"Missing", "Partner", "shared", "Partner shared", 0},
        {"", "Partner", "shared", "English shared", 1},  // English: only help.txt
        {"Own", "Partner", "nowhere", "", 0},
    };
    for (const Case& c : cases) {
        int latin = -1;
        EXPECT_EQ(Shown(c.language, c.partner, c.key, &latin), c.shown)
            << c.language << "/" << c.partner << " " << c.key;
        EXPECT_EQ(latin, c.latin) << c.language << "/" << c.partner << " " << c.key;
    }
}

TEST_F(HelpFiles, TheDefaultPagesReadBackUnwrapped)
{
    std::string error;
    ASSERT_TRUE(WriteDefaultHelpFile("data", &error)) << error;
    for (const HelpPageText& page : DefaultHelpPages()) {
        int latin = 0;
        Shown("", "", page.key.c_str(), &latin);
        std::string joined;
        for (int i = 0; i < TextBlockLineCount(HelpScreenText()); i++)
            joined += std::string(i ? "\n" : "") + HelpScreenText().lines[i];
        EXPECT_EQ(joined, page.text) << page.key;
    }
}

TEST(HelpFileWriter, RefusesKeysAndLinesThatBreakPages)
{
    std::string text, error;
    EXPECT_FALSE(HelpFileText({{"two words", "x"}}, &text, &error));
    EXPECT_FALSE(HelpFileText({{"", "x"}}, &text, &error));
    EXPECT_FALSE(HelpFileText({{"key", "fine\n\\starts a page"}}, &text, &error));
    EXPECT_TRUE(HelpFileText({{"key", "a\\b"}}, &text, &error)) << error;
}

class HelpScreenKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        owner_ = Screen();
        owner_.open = 1;
    }
    void TearDown() override
    {
        SetActiveScreen(nullptr);
        ButtonsReset();
        GraphicsWanted = 0;
    }
    Screen* Open(int style)
    {
        HelpAccepted = 7;
        Screen* help = HelpScreenOpen(&owner_, "Title", "nowhere", style);
        ScreenSetChild(&owner_, help);
        EXPECT_EQ(HelpAccepted, 0);
        EXPECT_EQ(ActiveScreen, help);
        return help;
    }
    Screen owner_;
};

TEST_F(HelpScreenKeys, EnterAcceptsEscapeQAndXClose)
{
    struct Case {
        int key;
        int style;
        int open;
        int accepted;
    };
    const Case cases[] = {
        {KEY_RETURN, HELP_BUTTONS_OK, 0, 1},   {KEY_ESCAPE, HELP_BUTTONS_OK, 0, 0},
        {'Q', HELP_BUTTONS_CANCEL_OK, 0, 0},   {'X', HELP_BUTTONS_OK, 0, 0},
        {'A', HELP_BUTTONS_OK, 1, 0},          {KEY_RETURN, HELP_BUTTONS_NONE, 1, 0},
        {KEY_ESCAPE, HELP_BUTTONS_NONE, 1, 0},
    };
    for (const Case& c : cases) {
        Screen* help = Open(c.style);
        help->onKey(help, c.key);
        EXPECT_EQ(help->open, c.open) << "key " << c.key << " style " << c.style;
        EXPECT_EQ(HelpAccepted, c.accepted) << "key " << c.key << " style " << c.style;
    }
}

TEST_F(HelpScreenKeys, ButtonsByStyleAndTheClosedScreenLeaves)
{
    const int expectedButtons[] = {1, 0, 2};
    for (int style = 0; style < 3; style++) {
        ButtonsReset();
        Screen* help = Open(style);
        ScreenRunChild(&owner_);
        int coloured = 0;
        for (int i = 0; i < ButtonCount; i++)
            coloured += Buttons[i].type == BT_COLOURED;
        EXPECT_EQ(coloured, expectedButtons[style]) << "style " << style;
        EXPECT_EQ(Buttons[0].type, BT_TITLE);
        EXPECT_EQ(owner_.child, help);
        ScreenClose(help);
        ScreenRunChild(&owner_);
        EXPECT_EQ(owner_.child, nullptr);
    }
}

}  // namespace
