// Coded text: measuring across codes and code pages, the quads DrawString queues (places,
// colours, cursor, shadow, box mode, accents, a full list), the pixels of the host's text page,
// and the text lists: mark and the two flushes, styles, pages without texture, filled quads and
// rectangles, and 3D text (mirrored, 96 glyphs at most) on the null device.
#include "ui/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/gametime.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/nulldevice.h"
#include "render/statecache.h"
#include "render/view.h"
#include "ui/charcache.h"
#include "ui/font.h"
#include "ui/textfixture.h"
#include "ui/textlist.h"

namespace {

// Runs on the fixture font without drawing anything: the tests read the quads that DrawString
// leaves in the text lists and compare them with widths worked out from the glyph table.
class TextDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillFixtureFont();
        GameTimeMs = 0;  // the cursor's visible half
        TextScreen = TextScreenState{};
    }
    void TearDown() override
    {
        ClearFixtureFont();
        GameTimeMs = 0;
        TextScreen = TextScreenState{};
    }
    static std::vector<TextQuad> Queued(int list = 0)
    {
        // A copy, so the result stays valid when SetUpTextLists empties the list for the next part
        // of a test.
        const TextQuad* q = TextListQuads(list);
        return std::vector<TextQuad>(q, q + TextListCount(list));
    }
};

// Sum of the advances of a string of plain characters in the fixture's table 0.
float PlainWidth(const char* shown, float w)
{
    // The argument must hold only the characters that show. Codes are not read here, so a ^ counts
    // as a visible character.
    float sum = 0.0f;
    for (const char* c = shown; *c; c++)
        sum += FixtureAdvance(FixtureSlot(*c), w);
    return sum;
}

TEST_F(TextDraw, WidthAcrossCodesAndCodePages)
{
    const float w = 0.05f;
    const float replacement = FixtureAdvance(GLYPH_REPLACEMENT, w);
    // Text, starting code page and expected width. In \"^1^\" the ^1 is a colour code without
    // width and the last ^, with no letter after it, shows as itself. Literals are split after
    // \x01 because the 'a' would otherwise be read as another hex digit.
    const struct {
        const char* text;
        int codePage;
        float want;
    } rows[] = {
        {"^^1", 0, PlainWidth("^1", w)},
        {"^1^", 0, PlainWidth("^", w)},
        {"a^", 0, PlainWidth("a^", w)},
        {"^", 0, PlainWidth("^", w)},
        {"^Z", 0, PlainWidth("Z", w)},
        {"^4^8x", 0, PlainWidth("x", w)},
        {"^1abc", 0, PlainWidth("abc", w)},
        {"^a^c^d^l^q^r^s^t^v", 0, PlainWidth("*:\\<?>/\"|", w)},
        {"\x01"
         "a\x1f",
         0, PlainWidth("a", w)},
        {"^\x05", 0, 0.0f},
        {"", 0, 0.0f},
        // A lead byte ending the text has no trail: the replacement glyph.
        {"a\x82", 4, PlainWidth("a", w) + replacement},
        {"\x82\xA0z", 4, replacement + PlainWidth("z", w)},
        // Page codes switch the table for the rest of the text; ^8 and ^: switch back.
        {"^Cx", 0, FixtureAdvance(FixtureSlot('W'), w)},
        {"x", kFixturePageSwitched, FixtureAdvance(FixtureSlot('W'), w)},
        {"^C^8x", 0, PlainWidth("x", w)},
        {"^C^:x", 0, PlainWidth("x", w)},
        {"^C^9x", 0, FixtureAdvance(FixtureSlot('W'), w)},
        // Page 12 of ten tables is table 0.
        {"x", 12, PlainWidth("x", w)},
    };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(TextWidth(r.text, w, r.codePage), r.want)
            << "\"" << r.text << "\" in page " << r.codePage;
    // A null text is allowed and measures 0.
    EXPECT_FLOAT_EQ(TextWidth(nullptr, w, 0), 0.0f);
}

TEST_F(TextDraw, WidthPlainCountsGapsBetweenCharacters)
{
    const float scale = 0.7f;
    const float a = Glyphs[FixtureSlot('a')].width, b = Glyphs[FixtureSlot('b')].width;
    // Widths are scaled by 1/7, and a gap of 0.65 units stands between characters: one gap for two
    // characters, none for a single one.
    EXPECT_FLOAT_EQ(TextWidthPlain("ab", scale, 0), scale * (a + b) / 7.0f + 0.65f * scale / 7.0f);
    EXPECT_FLOAT_EQ(TextWidthPlain("^2a", scale, 0), scale * a / 7.0f) << "no gap after the last";
    // In page 4 the two bytes form one character, so there is one replacement glyph and no gap.
    EXPECT_FLOAT_EQ(TextWidthPlain("\x82\xA0", scale, 4),
                    scale * Glyphs[GLYPH_REPLACEMENT].width / 7.0f);
    EXPECT_FLOAT_EQ(TextWidthPlain("", scale, 0), 0.0f);
}

TEST_F(TextDraw, MapCodeLetter)
{
    // The page letters and the escape letters; any other byte stands for itself.
    const struct {
        uint8_t byte;
        int page;  // -1: not a page letter
        int value;
    } rows[] = {{'L', 0, -1},    {'E', 1, -1},   {'K', 9, -1},   {'a', -1, '*'}, {'c', -1, ':'},
                {'d', -1, '\\'}, {'l', -1, '<'}, {'q', -1, '?'}, {'r', -1, '>'}, {'s', -1, '/'},
                {'t', -1, '"'},  {'v', -1, '|'}, {'Z', -1, 'Z'}, {'^', -1, '^'}, {'b', -1, 'b'}};
    for (const auto& r : rows) {
        // Starts at -1 so that a letter which is no page letter can be seen to leave it alone.
        int out = -1;
        const int value = MapCodeLetter(r.byte, &out);
        EXPECT_EQ(out, r.page) << char(r.byte);
        if (r.page >= 0) {
            // A page letter gives a non-zero value whose low byte is 0, so a caller can't take it
            // for a character.
            EXPECT_EQ(value & 0xFF, 0) << char(r.byte);
            EXPECT_NE(value, 0) << char(r.byte);
        } else {
            EXPECT_EQ(value, r.value) << char(r.byte);
        }
    }
    // Without out the letter selects its page.
    SelectFontSet(0);
    MapCodeLetter('G', nullptr);
    EXPECT_EQ(CurrentFontIndex, 6);
}

TEST_F(TextDraw, QuadsSitInTheGlyphBoxAndThePenAdvances)
{
    const float x = 0.1f, y = 0.2f, w = 0.05f, h = 0.1f;
    const float end = DrawString("ab", x, y, w, h, 0, 0xFF102030u, 0xFF405060u, -1, 0);
    const std::vector<TextQuad> q = Queued();
    ASSERT_EQ(q.size(), 2u);
    // A glyph's box does not fill the line: it starts TEXT_GLYPH_TOP of the height down and is
    // TEXT_GLYPH_HEIGHT of it tall.
    const float gy = y + h * TEXT_GLYPH_TOP, gh = h * TEXT_GLYPH_HEIGHT;
    const float aAdv = FixtureAdvance(FixtureSlot('a'), w);
    EXPECT_EQ(q[0].slot, FixtureSlot('a'));
    EXPECT_EQ(q[0].page, 0);
    EXPECT_FLOAT_EQ(q[0].x0, x);
    EXPECT_FLOAT_EQ(q[0].y0, gy);
    EXPECT_FLOAT_EQ(q[0].x1, x + aAdv);
    EXPECT_FLOAT_EQ(q[0].y1, gy + gh);
    EXPECT_EQ(q[0].top, 0xFF102030u);
    EXPECT_EQ(q[0].bottom, 0xFF405060u);
    EXPECT_FLOAT_EQ(q[1].x0, x + aAdv);
    // The returned pen position is the start plus all advances, and must agree with TextWidth so
    // that text can be placed by measuring it first.
    EXPECT_FLOAT_EQ(end, x + PlainWidth("ab", w));
    EXPECT_FLOAT_EQ(end - x, TextWidth("ab", w, 0));

    // The blank glyph (the space) is not queued but advances.
    SetUpTextLists();
    const float spaced = DrawString("a b", x, y, w, h, 0, 1, 2, -1, 0);
    // Three characters but two quads: the space only moves the pen.
    EXPECT_EQ(TextListCount(0), 2);
    EXPECT_FLOAT_EQ(spaced, x + PlainWidth("a b", w));
}

TEST_F(TextDraw, ColourCodesSetBothColours)
{
    const uint32_t c1 = 0xFF111111u, c2 = 0xFF222222u;
    // Eight letters, one for each colour state. Before any code the top is c1 and the bottom c2;
    // ^9 and ^8 bring back c1 for both, so the blend from top to bottom does not return.
    DrawString("a^1b^9c^2d^8e^6f^0g^7h", 0, 0, 0.05f, 0.1f, 0, c1, c2, -1, 0);
    const std::vector<TextQuad> q = Queued();
    ASSERT_EQ(q.size(), 8u);
    const uint32_t want[8][2] = {{c1, c2},
                                 {0xFFFF0000u, 0xFFFF0000u},
                                 {c1, c1},
                                 {0xFF00FF00u, 0xFF00FF00u},
                                 {c1, c1},
                                 {0xFF00FFFFu, 0xFF00FFFFu},
                                 {0xFF000000u, 0xFF000000u},
                                 {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (size_t i = 0; i < q.size(); i++) {
        EXPECT_EQ(q[i].top, want[i][0]) << i;
        EXPECT_EQ(q[i].bottom, want[i][1]) << i;
    }
    // ^^1 shows ^1 in the first colour; ^1^ a red ^.
    SetUpTextLists();
    // Both calls append to the same list: \"^^1\" gives two quads and \"^1^\" a third.
    DrawString("^^1", 0, 0, 0.05f, 0.1f, 0, c1, c1, -1, 0);
    DrawString("^1^", 0, 0, 0.05f, 0.1f, 0, c1, c1, -1, 0);
    const std::vector<TextQuad> r = Queued();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].slot, FixtureSlot('^'));
    EXPECT_EQ(r[1].slot, FixtureSlot('1'));
    EXPECT_EQ(r[1].top, c1);
    EXPECT_EQ(r[2].slot, FixtureSlot('^'));
    EXPECT_EQ(r[2].top, 0xFFFF0000u);
}

TEST_F(TextDraw, CodesSwitchPagesAndShowEscapedCharacters)
{
    // Shows x, Z, x, W, x and a backslash: ^4 is overruled by ^8 before anything is drawn, ^Z and
    // ^d are escapes, and the x after ^C uses another table until ^: returns to the first.
    DrawString("^4^8x^Zx^Cx^:x^d", 0, 0, 0.05f, 0.1f, 0, 0xFF123456u, 0xFF123456u, -1, 0);
    const std::vector<TextQuad> q = Queued();
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].slot, FixtureSlot('x'));
    EXPECT_EQ(q[0].top, 0xFF123456u) << "^8 is the call's colour";
    EXPECT_EQ(q[1].slot, FixtureSlot('Z'));
    EXPECT_EQ(q[2].slot, FixtureSlot('x'));
    EXPECT_EQ(q[3].slot, FixtureSlot('W')) << "page C maps x elsewhere";
    EXPECT_EQ(q[4].slot, FixtureSlot('x')) << "^: is page L";
    EXPECT_EQ(q[5].slot, FixtureSlot('\\'));
}

TEST_F(TextDraw, CursorStandsOnCharactersOnly)
{
    const float x = 0.0f, y = 0.5f, w = 0.05f, h = 0.1f;
    // The cursor is a byte index that counts code bytes too. In \"a^1b\" the b is byte 3; indices
    // 1 and 2 fall inside the colour code, where no cursor is drawn.
    const struct {
        const char* text;
        int cursor;
        int cursorAt;        // index of the cursor quad among the queued quads, -1 none
        const char* before;  // the characters left of the cursor
    } rows[] = {
        {"ab", 0, 0, ""},
        {"ab", 1, 1, "a"},
        {"ab", 2, 2, "ab"},   // at the text's length: after the last character
        {"ab", 3, -1, ""},    // past it: none
        {"a^1b", 1, -1, ""},  // the ^ of a colour code
        {"a^1b", 2, -1, ""},  // its digit
        {"a^1b", 3, 1, "a"},  // the b after it
        {"a^Jb", 2, -1, ""},  // a page code
        {"^ab", 1, 0, ""},    // the letter of an escape pair carries it
        {"^ab", 0, -1, ""},   // its ^ does not
        {"a b", 1, 1, "a"},   // a blank glyph still has a place
        {"\x01"
         "a",
         0, -1, ""},  // a skipped control byte
    };
    for (const auto& r : rows) {
        SetUpTextLists();
        const float end = DrawString(r.text, x, y, w, h, 0, 1, 1, r.cursor, 0);
        const std::vector<TextQuad> q = Queued();
        // The cursor is queued when the pen reaches its character, so its place in the list tells
        // how many quads lie to its left.
        int found = -1;
        for (size_t i = 0; i < q.size(); i++)
            if (q[i].slot == GLYPH_CURSOR)
                found = int(i);
        EXPECT_EQ(found, r.cursorAt) << r.text << " cursor " << r.cursor;
        if (found >= 0) {
            const TextQuad& c = q[size_t(found)];
            EXPECT_FLOAT_EQ(c.x0, x + PlainWidth(r.before, w)) << r.text;
            EXPECT_FLOAT_EQ(c.y0, y) << "the cursor fills the whole line";
            EXPECT_FLOAT_EQ(c.y1, y + h);
            // White and uncut whatever the call's colour, which is 1 here.
            EXPECT_EQ(c.top, 0xFFFFFFFFu);
            EXPECT_EQ(c.style, 0);
        }
        // The cursor must not move the pen, or text would jump each time it blinks.
        EXPECT_FLOAT_EQ(end, x + TextWidth(r.text, w, 0)) << "the cursor takes no room";
    }
    // The blink hides it in the second half of each second.
    SetUpTextLists();
    // 1501 is 501 ms into its second and hides the cursor, while 1500, just 500 ms in, still shows
    // it. The count of 2 or 3 quads tells the two apart.
    GameTimeMs = 1501;
    DrawString("ab", x, y, w, h, 0, 1, 1, 0, 0);
    EXPECT_EQ(TextListCount(0), 2);
    SetUpTextLists();
    GameTimeMs = 1500;
    DrawString("ab", x, y, w, h, 0, 1, 1, 0, 0);
    EXPECT_EQ(TextListCount(0), 3);
}

TEST_F(TextDraw, ShadowPassKeepsBlack)
{
    TextScreen.shadows = 1;
    // The offset of the shadow: one screen pixel right and down, in the units of the text
    // coordinates.
    TextScreen.pixelX = 0.0025f;
    TextScreen.pixelY = 0.0033f;
    DrawTextShadowed("^1a^2b^9c", 0.1f, 0.2f, 0.05f, 0.1f, 0xFF808080u, 0);
    const std::vector<TextQuad> q = Queued();
    // The string goes through twice, the shadow's three glyphs first so that the text lies over
    // them.
    ASSERT_EQ(q.size(), 6u);
    const float gy = 0.2f + 0.1f * TEXT_GLYPH_TOP;
    for (int i = 0; i < 3; i++) {
        // The shadow pass must not obey the colour codes, or ^1 would give a red shadow under the
        // red letter.
        EXPECT_EQ(q[size_t(i)].top, 0xFF000000u) << i;
        EXPECT_EQ(q[size_t(i)].bottom, 0xFF000000u) << i;
        EXPECT_FLOAT_EQ(q[size_t(i)].y0, (0.2f + 0.0033f) + 0.1f * TEXT_GLYPH_TOP) << i;
    }
    EXPECT_FLOAT_EQ(q[0].x0, 0.1f + 0.0025f);
    EXPECT_EQ(q[3].top, 0xFFFF0000u);
    EXPECT_EQ(q[4].top, 0xFF00FF00u);
    EXPECT_EQ(q[5].top, 0xFF808080u);
    EXPECT_FLOAT_EQ(q[3].y0, gy);

    // Without the option only the text.
    SetUpTextLists();
    TextScreen.shadows = 0;
    // The same call with the option off queues each letter once.
    DrawTextShadowed("ab", 0, 0, 0.05f, 0.1f, 0xFF808080u, 0);
    EXPECT_EQ(TextListCount(0), 2);
}

TEST_F(TextDraw, AccentsAndBoxMode)
{
    const float y = 0.3f, h = 0.1f, w = 0.05f;
    const float gy = y + h * TEXT_GLYPH_TOP;
    const float end = DrawString("\xE9\xC9", 0, y, w, h, 0, 1, 1, -1, 0);
    std::vector<TextQuad> q = Queued();
    // Each accented byte becomes two quads, the plain letter and then its accent.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].slot, FixtureSlot('e'));
    EXPECT_EQ(q[1].slot, kFixtureAccent);
    EXPECT_FLOAT_EQ(q[1].x0, 0.0f) << "same pen position";
    EXPECT_FLOAT_EQ(q[1].y0, gy);
    EXPECT_EQ(q[3].slot, kFixtureRaisedAccent);
    // An accent over a capital sits higher: its box starts at the line's top, not at gy where the
    // letter's box starts.
    EXPECT_FLOAT_EQ(q[3].y0, y) << "raised: the box's top at the line's top";
    EXPECT_FLOAT_EQ(q[3].y1, y + h * TEXT_GLYPH_HEIGHT);
    EXPECT_FLOAT_EQ(end, PlainWidth("eE", w)) << "the accent adds no width";

    SetUpTextLists();
    // A cursor value of -3 selects box mode, in which the glyphs fill the whole line height; -1
    // only means no cursor.
    DrawString("\xE9x", 0, y, w, h, 0, 1, 1, -3, 0);
    q = Queued();
    ASSERT_EQ(q.size(), 2u) << "no accents in box mode";
    EXPECT_FLOAT_EQ(q[0].y0, y);
    EXPECT_FLOAT_EQ(q[0].y1, y + h);
}

TEST_F(TextDraw, DoubleByteCharactersWithoutCacheShowTheReplacement)
{
    // The first two bytes are a pair in page 4 and give one quad. The last byte is a lead byte
    // with only the terminator after it, which must not be taken as its trail.
    DrawString("\x82\xA0z\x82", 0, 0, 0.05f, 0.1f, 0, 1, 1, -1, 4);
    const std::vector<TextQuad> q = Queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].slot, GLYPH_REPLACEMENT);
    EXPECT_EQ(q[1].slot, FixtureSlot('z')) << "the trail byte was taken with its lead";
    EXPECT_EQ(q[2].slot, GLYPH_REPLACEMENT) << "a lead byte at the end";
    // An escaped lead byte has no pair.
    SetUpTextLists();
    DrawString("^\x82"
               "z",
               0, 0, 0.05f, 0.1f, 0, 1, 1, -1, 4);
    // After the ^ the lead byte stands alone, so the z is still shown as a character of its own.
    ASSERT_EQ(TextListCount(0), 2);
    EXPECT_EQ(TextListQuads(0)[0].slot, GLYPH_REPLACEMENT);
}

// Every pair of bytes, bare and after a ^, in a table with lead bytes: drawing reads no byte
// past the terminator (the sanitizer watches the heap copy), and the pen ends where the
// measure says.
TEST_F(TextDraw, EveryBytePairMeasuresAsItDraws)
{
    // Mismatches are counted and checked once, as there are 255 x 256 x 2 = 130560 strings.
    int mismatches = 0;
    for (int a = 1; a < 256; a++)
        for (int b = 0; b < 256; b++)
            for (int escaped = 0; escaped < 2; escaped++) {
                std::vector<char> text;
                if (escaped)
                    text.push_back('^');
                text.push_back(char(a));
                // A b of 0 stands for the string with only the one byte, so lead bytes at the end
                // of the text are covered too.
                if (b)
                    text.push_back(char(b));
                text.push_back(0);
                // Sized to the byte, so a read past the terminator leaves the heap block and is
                // noticed.
                std::vector<char> exact(text);  // no slack after the terminator
                const float width = TextWidth(exact.data(), 0.05f, 4);
                DrawTextQuads(0, 0);  // empties the list, drawing no page
                // The size minus one is the text's length, which puts the cursor after the last
                // character, so that path runs for each string as well.
                const float end =
                    DrawString(exact.data(), 0, 0, 0.05f, 0.1f, 0, 1, 1, int(exact.size()) - 1, 4);
                // At most 5 quads: two characters with an accent each, and the cursor. The widths
                // are compared exactly because the pen starts at 0 and adds the same advances as
                // the measure.
                if (end != width || TextListCount(0) > 5)
                    mismatches++;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(TextDraw, FullListDropsQuadsButThePenMovesOn)
{
    SelectTextList(1);
    ASSERT_EQ(TextListCapacity(1), 96);
    // Leaves room for exactly one more quad: the a takes it, and b and c are dropped.
    for (int i = 0; i < 95; i++)
        ASSERT_TRUE(QueueTextQuad(1, 0, 0, 0.05f, 0.1f, 0, 1, 1));
    const float end = DrawString("abc", 0.2f, 0, 0.05f, 0.1f, 0, 1, 1, -1, 0);
    EXPECT_EQ(TextListCount(1), 96);
    EXPECT_EQ(TextListQuads(1)[95].slot, FixtureSlot('a'));
    // The pen counts the dropped letters as well, so the returned position does not depend on how
    // full the list is.
    EXPECT_FLOAT_EQ(end, 0.2f + PlainWidth("abc", 0.05f));
    EXPECT_FALSE(QueueTextQuad(1, 0, 0, 0.05f, 0.1f, 0, 1, 1));
    EXPECT_EQ(TextListCount(0), 0) << "the other lists are untouched";
    SelectTextList(7);
    EXPECT_EQ(CurrentTextListIndex(), 1) << "a bad index selects nothing";
    EXPECT_FALSE(QueueTextQuad(GLYPH_COUNT, 0, 0, 1, 1, 0, 1, 1));
    // The selected list is global state and must be back at 0 for the code that follows.
    SelectTextList(0);
}

TEST_F(TextDraw, RightAlignedAndCentredTexts)
{
    DrawTextRight("ab", 0.5f, 0, 0.05f, 0.1f, 0xFF00FF00u, 0);
    std::vector<TextQuad> q = Queued();
    ASSERT_EQ(q.size(), 2u);
    // The text is placed by its width, so its last glyph must end at the given x.
    EXPECT_FLOAT_EQ(q[1].x1, 0.5f);
    SetUpTextLists();
    TextScreen.raceShown = 1;
    DrawCentreMessage("ab", 0xFFFFFFFFu);
    q = Queued();
    ASSERT_EQ(q.size(), 2u);
    // Centred on x = 0: the left edge is the right edge with the sign turned.
    EXPECT_FLOAT_EQ(q[0].x0, -q[1].x1) << "centred";
    EXPECT_FLOAT_EQ(q[0].y0, -0.56f + 0.12f * TEXT_GLYPH_TOP);
    SetUpTextLists();
    TextScreen.raceShown = 0;
    DrawCentreSmall("ab", 0xFFFFFFFFu);
    q = Queued();
    ASSERT_EQ(q.size(), 2u);
    // The line height here is 0.06, half that of the large message, so the glyph's offset within
    // the line halves too.
    EXPECT_FLOAT_EQ(q[0].y0, -0.43f + 0.06f * TEXT_GLYPH_TOP);
}

TEST_F(TextDraw, StylesCutTheQuadAndItsWindow)
{
    ASSERT_TRUE(QueueTextQuad(FixtureSlot('a'), 0.0f, 0.0f, 0.07f, 0.2f, 0, 1, 2));
    TextQuad q = TextListQuads(0)[0];
    const Glyph& g = Glyphs[FixtureSlot('a')];
    // A style from 1 to 100 cuts that percentage off the top and a negative one off the bottom.
    // For 50, y0 = 0.2 x 50 / 100 = 0.1. The texture window is cut by the same share, so the glyph
    // is clipped and not squeezed.
    const struct {
        int style;
        float y0, y1, t0, t1, shift;
    } rows[] = {
        {0, 0.0f, 0.2f, g.t0, g.t1, 0},
        {50, 0.1f, 0.2f, g.t0 + (g.t1 - g.t0) / 2, g.t1, 0},   // the lower half
        {-50, 0.0f, 0.1f, g.t0, g.t0 + (g.t1 - g.t0) / 2, 0},  // the upper half
        {100, 0.2f, 0.2f, g.t1, g.t1, 0},
        {127, 0.0f, 0.2f, g.t0, g.t1, 0.25f},
        {126, 0.0f, 0.2f, g.t0, g.t1, 0},
    };
    // Set for the whole loop to show that only style 127 applies it.
    TextShiftX = 0.25f;
    for (const auto& r : rows) {
        q.style = int8_t(r.style);
        TextVertex v[4];
        ASSERT_TRUE(TextQuadCorners(q, v));
        // Corners 0 and 1 are the upper and lower left, and 2 is the upper right. The quad's top
        // colour goes to corner 0 and its bottom colour to corner 1.
        EXPECT_FLOAT_EQ(v[0].y, r.y0) << r.style;
        EXPECT_FLOAT_EQ(v[1].y, r.y1) << r.style;
        EXPECT_FLOAT_EQ(v[0].t, r.t0) << r.style;
        EXPECT_FLOAT_EQ(v[1].t, r.t1) << r.style;
        EXPECT_FLOAT_EQ(v[0].x, r.shift) << r.style;
        EXPECT_FLOAT_EQ(v[2].s, g.s1) << r.style;
        EXPECT_EQ(v[0].colour, 1u);
        EXPECT_EQ(v[1].colour, 2u);
    }
    // The shift is global, so it is cleared before anything else uses it.
    TextShiftX = 0.0f;
    // A quad waiting for the cache, or of a slot past the glyphs, has no window.
    q.page = TEXT_PAGE_UNDRAWABLE;
    TextVertex v[4];
    EXPECT_FALSE(TextQuadCorners(q, v));
    q.page = 0;
    q.slot = GLYPH_COUNT;
    EXPECT_FALSE(TextQuadCorners(q, v));
    // A cached character's cell: column c mod 8, row c / 8 of its page.
    q.page = 5;
    // A cache page has 8 x 8 = 64 cells, so slot 74 is cell 10 of the second one: column 10 mod 8
    // = 2 and row 10 / 8 = 1. With cells of 1/8 of the texture this gives s = 0.25 and t = 0.125.
    q.slot = 64 + 10;
    q.pixelWidth = 32;
    q.style = 0;
    ASSERT_TRUE(TextQuadCorners(q, v));
    EXPECT_FLOAT_EQ(v[0].s, 2 * 0.125f);
    EXPECT_FLOAT_EQ(v[0].t, 1 * 0.125f);
    EXPECT_FLOAT_EQ(v[2].s, 0.25f + 32.0f / 512.0f);
    EXPECT_FLOAT_EQ(v[1].t, 0.125f + 62.0f / 512.0f);
    // Slots 0 to 63 belong to the first cache page, so this one must be refused, or the quad would
    // show another character.
    q.slot = 10;  // not a cell of page 1
    EXPECT_FALSE(TextQuadCorners(q, v));
}

TEST_F(TextDraw, HostTextPagePixels)
{
    constexpr int kW = 24, kH = 14, kSentinel = 0x5A5A5A5A;
    // Four guard words lie before and after the image, all filled with the sentinel, so a write
    // outside the image can be found.
    std::vector<uint32_t> pixels(size_t(kW) * kH + 8, kSentinel);
    // The target is 20 x 12 pixels inside rows of 24: columns 20 to 23 and the rows from 12 on
    // belong to the buffer but not to the target.
    TextPixels target{pixels.data() + 4, 20, 12, kW};
    const uint8_t grey[3] = {100, 100, 100};
    const int a = FixtureSlot('a');  // pixel width 2 + a % 3
    const int pa = Glyphs[a].pixelWidth;
    Glyphs[a].bitmap[0] = 127;  // below 128: left alone
    DrawTextGdi(target, "a^1a", 1, 1, grey, 0);
    auto at = [&](int x, int y) { return target.pixels[y * kW + x]; };
    EXPECT_EQ(at(0, 1), uint32_t(kSentinel)) << "left of the pen";
    EXPECT_EQ(at(1, 1), uint32_t(kSentinel)) << "a byte of 127 leaves the pixel";
    // 100 x 200 / 256 is 78, or 0x4E, with the fraction dropped.
    EXPECT_EQ(at(2, 1), 0x4E4E4Eu) << "100 x 200 / 256 per channel";
    EXPECT_EQ(at(1, 11), 0x4E4E4Eu) << "the last of 11 rows";
    EXPECT_EQ(at(1, 12), uint32_t(kSentinel));
    // One empty column separates the glyphs, so the second starts at 1 + pa + 1.
    EXPECT_EQ(at(1 + pa, 5), uint32_t(kSentinel)) << "a column between glyphs";
    EXPECT_EQ(at(1 + pa + 2, 5), 0xC70000u) << "^1: red, 255 x 200 / 256";
    // Clipped at the target's edges, nothing written outside it.
    DrawTextGdi(target, "aaaa", 17, 8, grey, 0);
    // The pen lies outside the target, so the glyph's first column and first three rows are cut
    // off; pixel (0, 0) gets its column 1 of row 3.
    DrawTextGdi(target, "a", -1, -3, grey, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(pixels[size_t(i)], uint32_t(kSentinel));
        EXPECT_EQ(pixels[pixels.size() - 1 - size_t(i)], uint32_t(kSentinel));
    }
    // A write past column 19 would stay inside the buffer, where the guard words can't show it, so
    // the spare columns are checked as well.
    for (int y = 0; y < kH - 1; y++)
        for (int x = 20; x < kW; x++)
            EXPECT_EQ(at(x, y), uint32_t(kSentinel)) << x << "," << y;
    EXPECT_EQ(at(0, 0), 0x4E4E4Eu) << "the clipped glyph's lower rows";
}

// The lists drawn on the null device, with the fixture's font pages built: pages 0 to 2 have
// textures, page 3 none.
class TextFlush : public NullScene {
protected:
    void SetUp() override
    {
        // The base class sets up the device, which must exist before the font's textures are
        // built.
        NullScene::SetUp();
        FillFixtureFont();
        BuildFontTextures();
        // The tests count draws per page, so they stop here if the fixture's font does not fill
        // exactly the first three pages.
        ASSERT_NE(FontPageMaterial(2), nullptr);
        ASSERT_EQ(FontPageMaterial(3), nullptr);
        GameTimeMs = 0;
        SetScreenMapping(0, 0, 1, 1);
    }
    void TearDown() override
    {
        // The font goes first, while the device is still there.
        ClearFixtureFont();
        NullScene::TearDown();
    }
    static void MakeTexture(const char* name)
    {
        TextureRecord* t = nullptr;
        // A fatal check needs a function returning void, which is why the helper hands nothing
        // back.
        ASSERT_EQ(NewTexture(name, 16, 16, D3DFMT_A8R8G8B8, &t, 0, 0, 1, 0), 0);
        ASSERT_NE(t, nullptr);
    }
    struct Draw {
        uint32_t primitives, vertices;
    };
    // Picks the draws out of the recorded calls. Tests call ClearCalls first, so that the list
    // holds only what they drew.
    std::vector<Draw> Draws() const
    {
        std::vector<Draw> out;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_DRAWINDEXED)
                out.push_back(Draw{c.c, c.d});
        return out;
    }
    // Must match the pool's vertices field by field, because the raw bytes of the buffer are read
    // through it.
    struct V2 {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    // The 2D pool's last upload.
    static std::vector<V2> Last2D(int count)
    {
        uint8_t* p = nullptr;
        std::vector<V2> out;
        // Reads from the start of the buffer, so after several draws it shows the last batch. If
        // the lock fails the result is empty.
        if (LockVertexBuffer(PoolVertexBuffer(POOL_2D), D3DLOCK_READONLY, &p, 0, count) != 0)
            return out;
        const V2* v = reinterpret_cast<const V2*>(p);
        out.assign(v, v + count);
        UnlockVertexBuffer(PoolVertexBuffer(POOL_2D));
        return out;
    }
    // Vertices of the 3D pool: no rhw, as these are positions that still go through the view.
    struct V3 {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static std::vector<V3> Last3D(int count)
    {
        uint8_t* p = nullptr;
        std::vector<V3> out;
        if (LockVertexBuffer(PoolVertexBuffer(POOL_B), D3DLOCK_READONLY, &p, 0, count) != 0)
            return out;
        const V3* v = reinterpret_cast<const V3*>(p);
        out.assign(v, v + count);
        UnlockVertexBuffer(PoolVertexBuffer(POOL_B));
        return out;
    }
    // Shows which way round the triangles run, which the vertices alone can't tell.
    static std::vector<uint16_t> Last3DIndices(int count)
    {
        uint8_t* p = nullptr;
        std::vector<uint16_t> out;
        if (LockIndexBuffer(PoolIndexBuffer(POOL_B), D3DLOCK_READONLY, &p, 0, count) != 0)
            return out;
        const uint16_t* v = reinterpret_cast<const uint16_t*>(p);
        out.assign(v, v + count);
        UnlockIndexBuffer(PoolIndexBuffer(POOL_B));
        return out;
    }
};

TEST_F(TextFlush, MarkSplitsTheListBetweenTheTwoFlushes)
{
    const int b = FixtureSlot('b');
    // Puts the two letters on different pages, so each flush needs two draws.
    Glyphs[b].texturePage = 1;
    // Before the mark: a on page 0, b on page 1; after it: b, then a.
    DrawString("ab", 0, 0, 0.05f, 0.1f, 0, 0xFF000001u, 0xFF000001u, -1, 0);
    MarkTextList();
    // The mark is the number of quads queued so far; those from index 2 on belong to the second
    // flush.
    EXPECT_EQ(TextListMark(), 2);
    DrawString("ba", 0, 0, 0.05f, 0.1f, 0, 0xFF000002u, 0xFF000002u, -1, 0);
    null->ClearCalls();
    FlushText();
    std::vector<Draw> d = Draws();
    ASSERT_EQ(d.size(), 2u) << "one draw per page";
    EXPECT_EQ(d[0].primitives, 2u);
    EXPECT_EQ(d[1].primitives, 2u);
    // Pages are drawn in rising order, so the last upload holds the b of page 1 even where it was
    // queued first.
    EXPECT_EQ(Last2D(4)[0].colour, 0xFF000001u) << "page 1's quad of the first layer";
    EXPECT_EQ(TextListCount(0), 4) << "the first flush keeps the list";

    null->ClearCalls();
    FlushTextSecond();
    d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(Last2D(4)[0].colour, 0xFF000002u) << "page 1's quad of the second layer";
    // The second flush draws the rest and empties the list for the next frame.
    EXPECT_EQ(TextListCount(0), 0);
}

TEST_F(TextFlush, APageWithoutTextureEndsTheFlushAndTheListKeepsItsQuads)
{
    const int c = FixtureSlot('c');
    // The fixture builds no texture for page 3, so the flush has to stop at this letter.
    Glyphs[c].texturePage = 3;
    // The 50 is a style that cuts off the upper half; it is there for the y0 check below.
    DrawString("ac", 0, 0, 0.05f, 0.1f, 50, 1, 1, -1, 0);
    QueueQuad(0, 0, 1, 0, 0, 1, 1, 1, 0xFF00FF00u);
    QueueLine(0, 0, 1, 1, 0xFF0000FFu);
    const float y0 = TextListQuads(0)[0].y0;
    null->ClearCalls();
    DrawTextQuads(4, 0);
    EXPECT_EQ(Draws().size(), 1u) << "page 0 drawn, page 3 stops the flush";
    // The letter already drawn stays in the list too, together with the filled quad and the
    // rectangle, so a later flush can draw everything.
    EXPECT_EQ(TextListCount(0), 2);
    EXPECT_EQ(TextListFilledCount(0), 1);
    EXPECT_EQ(TextListRectCount(0), 1);
    // The cut is worked out anew for the vertices at each draw. Stored in the list, it would be
    // applied twice to quads that are kept.
    EXPECT_FLOAT_EQ(TextListQuads(0)[0].y0, y0) << "a style cut is not written into the list";

    // Wider glyphs fill all four pages.
    SetFixtureWidths(7.0f);
    BuildFontTextures();
    ASSERT_NE(FontPageMaterial(3), nullptr);
    // The filled quads and rectangles are drawn with this texture, so it must exist before they
    // can be.
    MakeTexture("NDLCTRALPHA");
    null->ClearCalls();
    DrawTextQuads(4, 0);
    const std::vector<Draw> d = Draws();
    ASSERT_EQ(d.size(), 4u) << "pages 0 and 3, filled quads, rectangles";
    EXPECT_EQ(d[2].primitives, 2u);
    EXPECT_EQ(TextListCount(0), 0);
    EXPECT_EQ(TextListFilledCount(0), 0);
    EXPECT_EQ(TextListRectCount(0), 0);
}

TEST_F(TextFlush, FilledQuadsAndRectanglesAreBounded)
{
    // Three more than fit; the extra ones are dropped and must not overwrite other data.
    for (int i = 0; i < TEXT_FILLED_MAX + 3; i++)
        QueueQuad(0, 0, 0.1f, 0, 0, 0.1f, 0.1f, 0.1f, 0xFF00FF00u);
    for (int i = 0; i < TEXT_RECTS_MAX + 3; i++)
        QueueLine(0, 0, 0.1f, 0.1f, 0xFF0000FFu);
    EXPECT_EQ(TextListFilledCount(0), TEXT_FILLED_MAX);
    EXPECT_EQ(TextListRectCount(0), TEXT_RECTS_MAX);
    MakeTexture("NDLCTRALPHA");
    null->ClearCalls();
    DrawTextQuads(4, 1);
    const std::vector<Draw> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    // Two triangles each, and all filled quads go out in one draw; the rectangles follow in a
    // second.
    EXPECT_EQ(d[0].primitives, uint32_t(2 * TEXT_FILLED_MAX));
    EXPECT_EQ(d[1].primitives, uint32_t(2 * TEXT_RECTS_MAX));
    // Filled quads take the solid glyph's window, corner by corner.
    const Glyph& s = Glyphs[GLYPH_SOLID];
    // The draw before has emptied the lists, so this quad is the only one and its corners are
    // vertices 0 to 3.
    QueueQuad(-1, -1, 1, -1, -1, 1, 1, 1, 0xFF123456u);
    DrawTextQuads(4, 1);
    const std::vector<V2> v = Last2D(4);
    ASSERT_EQ(v.size(), 4u);
    // The window is turned half round: the first corner takes s1 and t1, the last s0 and t0.
    EXPECT_FLOAT_EQ(v[0].u, s.s1);
    EXPECT_FLOAT_EQ(v[0].v, s.t1);
    EXPECT_FLOAT_EQ(v[3].u, s.s0);
    EXPECT_FLOAT_EQ(v[3].v, s.t0);
    EXPECT_EQ(v[2].colour, 0xFF123456u);
    // Coordinates run from -1 to 1 across the screen, so x = 1 is pixel 800.
    EXPECT_FLOAT_EQ(v[3].x, 800.0f);
}

TEST_F(TextFlush, LongListsAreDrawnInBatchesOf5120Vertices)
{
    for (int i = 0; i < 1500; i++)
        ASSERT_TRUE(QueueTextQuad(1, 0, 0, 0.01f, 0.01f, 0, 1, 1));
    null->ClearCalls();
    DrawTextQuads(4, 0);
    const std::vector<Draw> d = Draws();
    // 1500 quads make 6000 vertices. The first batch takes 5120 of them, which is 1280 whole
    // quads, and the second the remaining 880.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].vertices, 5120u);
    EXPECT_EQ(d[1].vertices, uint32_t(4 * 1500 - 5120));
    // The list is full at 4096 quads.
    for (int i = 0; i < 5000; i++)
        QueueTextQuad(1, 0, 0, 0.01f, 0.01f, 0, 1, 1);
    EXPECT_EQ(TextListCount(0), 4096);
}

TEST_F(TextFlush, Text3DIsDrawnAtOnceAndDrops97thGlyph)
{
    // One glyph more than the 3D list holds.
    const std::string text(97, 'a');
    null->ClearCalls();
    DrawText3D(text.c_str(), 0, 0, 5.0f, 0.1f, 0.2f, 0xFFFFFFFFu, 0, 0);
    const std::vector<Draw> d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].vertices, 96u * 4u);
    EXPECT_EQ(d[0].primitives, 96u * 2u);
    // Unlike the flat text there is no later flush: DrawText3D queues, draws and empties its own
    // list in one call.
    EXPECT_EQ(TextListCount(TEXT_LIST_3D), 0);
    // The view is identity while drawing and the view layer's matrix afterwards.
    int viewSets = 0;
    for (const NullCallRecord& c : null->Calls())
        if (c.call == NULLCALL_SETTRANSFORM && c.a == D3DTS_VIEW)
            viewSets++;
    EXPECT_EQ(viewSets, 2);
    // Code drawing after the text relies on the usual view, so the matrix must be the view layer's
    // again, element by element.
    const float* view = CurrentViewTransform();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(view[i], ViewMatrixF[i]) << i;
}

TEST_F(TextFlush, MirroredText3DRunsLeftAndFacesTheOtherWay)
{
    const float w = 0.1f, h = 0.2f, y = 1.0f;
    const float a = FixtureAdvance(FixtureSlot('a'), w);
    // Mirrored text has its x turned, so the first glyph reaches from 0 to -a. That also reverses
    // the winding of its triangles, and the other index order makes up for it.
    const struct {
        int mirrored;
        float secondX0, firstX1;
        uint16_t indices[6];
    } rows[] = {
        {0, a, a, {0, 2, 3, 3, 1, 0}},
        {1, -a, -a, {1, 3, 2, 2, 0, 1}},
    };
    for (const auto& r : rows) {
        DrawText3D("ab", 0, y, 3.0f, w, h, 0x80FFFFFFu, r.mirrored, 0);
        const std::vector<V3> v = Last3D(8);
        ASSERT_EQ(v.size(), 8u);
        EXPECT_FLOAT_EQ(v[0].x, 0.0f) << r.mirrored;
        EXPECT_FLOAT_EQ(v[2].x, r.firstX1) << r.mirrored;
        EXPECT_FLOAT_EQ(v[4].x, r.secondX0) << r.mirrored;
        // In 3D y grows upwards, so the offsets that go down the line are subtracted here.
        EXPECT_FLOAT_EQ(v[0].y, y - h * TEXT_GLYPH_TOP) << "y up: the box hangs below";
        EXPECT_FLOAT_EQ(v[1].y, y - h * TEXT_GLYPH_TOP - h * TEXT_GLYPH_HEIGHT);
        EXPECT_FLOAT_EQ(v[0].z, 3.0f);
        const std::vector<uint16_t> i = Last3DIndices(6);
        ASSERT_EQ(i.size(), 6u);
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(i[size_t(k)], r.indices[k]) << r.mirrored << " index " << k;
    }
    // Colour codes keep the call's alpha.
    DrawText3D("^1a", 0, 0, 1.0f, w, h, 0x80FFFFFFu, 0, 0);
    // ^1 sets red, FF0000, but the alpha 0x80 comes from the call, so half-transparent text stays
    // so.
    EXPECT_EQ(Last3D(1)[0].colour, 0x80FF0000u);
}

TEST_F(TextFlush, Text3DWithoutTextureLeavesNothingForTheNext)
{
    Glyphs[FixtureSlot('q')].texturePage = 3;
    null->ClearCalls();
    DrawText3D("q", 0, 0, 1.0f, 0.1f, 0.1f, 0xFFFFFFFFu, 0, 0);
    EXPECT_EQ(Draws().size(), 0u);
    // The undrawn glyph must not stay in the list, or it would come out with the next 3D text. The
    // view has to be restored on this path too.
    EXPECT_EQ(TextListCount(TEXT_LIST_3D), 0);
    const float* view = CurrentViewTransform();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(view[i], ViewMatrixF[i]) << i;
}

TEST_F(TextFlush, FilledShapes)
{
    // With the last argument 1 the height is scaled by this ratio: 0.3 x 300 x 4/3 = 120 pixels,
    // the same as 0.3 x 400 across.
    TextScreen.aspect = 4.0f / 3.0f;
    BeginBatch2D(nullptr);
    FillRect(0, 0, 0.3f, 0.3f, 0xFF0000FFu, 1);
    FlushBatch2D();
    std::vector<V2> v = Last2D(4);
    // Square on the screen: 0.3 x 400 pixels each way.
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 240.0f);
    EXPECT_FLOAT_EQ(v[2].y - v[0].y, 240.0f);

    null->ClearCalls();
    BeginBatch2D(nullptr);
    FillCircle(12, 0, 0, 0.3f, 0xFF00FF00u, 1);
    FlushBatch2D();
    std::vector<Draw> d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].primitives, 12u);
    // Vertex 0 is the centre and 1 to 12 are the rim.
    EXPECT_EQ(d[0].vertices, 12u + 1u) << "the last step reuses the first rim vertex";
    v = Last2D(13);
    EXPECT_NEAR(v[1].x - v[0].x, 120.0f, 0.01f);
    // Each of the 12 steps turns by 30 degrees, so vertex 4 is three steps, or 90 degrees, on from
    // vertex 1. Pixel y grows downwards, hence centre minus rim.
    EXPECT_NEAR(v[0].y - v[4].y, 120.0f, 0.01f) << "a quarter turn up, as far as right";
    FillCircle(0, 0, 0, 1, 1, 1);  // no segments: nothing, no division by zero

    null->ClearCalls();
    BeginGlyphQuads(GLYPH_SOLID, 1);
    DrawGlyphRotated(GLYPH_SOLID, 0, 0, 0.2f, 0xFFFFFFFFu, 0.0f, 1);
    // A slot past the last glyph adds nothing, so the draw below has the two triangles of the
    // first glyph only.
    DrawGlyphRotated(GLYPH_COUNT, 0, 0, 0.2f, 0xFFFFFFFFu, 0.0f, 1);
    EndGlyphQuads(1);
    d = Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].primitives, 2u);
    // Blended while drawn, and asked off again afterwards.
    bool blendedDraw = false, blendOn = false;
    // Replays the calls in order and notes the blend state in force at the draw; a check of the
    // final state alone could not show that the glyph was blended.
    for (const NullCallRecord& c : null->Calls()) {
        if (c.call == NULLCALL_SETRENDERSTATE && c.a == D3DRS_ALPHABLENDENABLE)
            blendOn = c.b != 0;
        if (c.call == NULLCALL_DRAWINDEXED)
            blendedDraw = blendOn;
    }
    EXPECT_TRUE(blendedDraw);
    // Reads the state cache, not the device: the switch back to 0 has been asked for but need not
    // have been sent yet.
    EXPECT_EQ(WantedRenderState(D3DRS_ALPHABLENDENABLE), 0u);
}

}  // namespace
