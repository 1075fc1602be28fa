// The text pass's placement of button texts: sizes, alignment, squeezing, shown texts and
// colours, checked through LayoutButtonText without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ui/buttons.h"
#include "ui/interface.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/uisettings.h"

namespace {

// Fields not set here stay zero, so the button has no colour, value or owner until a test fills
// them in. The text is kept as a pointer and must outlive the button.
Button MakeTextButton(int type, float x1, float y1, float x2, float y2, const char* text)
{
    Button b{};
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    b.type = uint8_t(type);
    b.text = PtrWord(text);
    return b;
}

// The text is a copy of its own, so it stays correct when a later layout reuses the buffer that
// the placement may point into.
struct Placed {
    int drawn = 0;
    ButtonTextPlacement p;
    std::string text;
};

// The buffer is static because the placement's text may point into it after the return. The next
// call overwrites it, so anything that reads p.text, such as WidthOf, has to run before another
// Layout.
Placed Layout(const Button& b, int threeD = 0)
{
    static char buffer[160];
    Placed out;
    out.drawn = LayoutButtonText(b, threeD, &out.p, buffer, sizeof buffer);
    if (out.drawn && out.p.text)
        out.text = out.p.text;
    return out;
}

// Measures with the cell width that the layout chose, so a squeezed text gives its squeezed width.
float WidthOf(const Placed& placed)
{
    return TextWidth(placed.p.text, placed.p.w, placed.p.codePage);
}

class ButtonTextLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Press and pointer are globals that decide the pressed shade, so a press left by another
        // test would change the colours found here.
        ButtonPress = PendingPress{};
        MouseX = MouseY = 0.0f;
    }
    void TearDown() override { ButtonPress = PendingPress{}; }
};

// The size is a share of the height: push buttons take 0.7 from 0.099 upwards and 0.85 at 0.05,
// coloured ones 0.55, large ones 1.05 and titles 0.6. A large push button's text is thus taller
// than the button, 0.105 against 0.1, and still centred.
TEST_F(ButtonTextLayout, SizeFollowsTheButtonHeight)
{
    struct Case {
        int type;
        float height;
        float size;
    } cases[] = {
        {BT_PUSH, 0.1f, 0.07f},        {BT_PUSH, 0.099f, 0.0693f},    {BT_PUSH, 0.05f, 0.0425f},
        {BT_COLOURED, 0.15f, 0.0825f}, {BT_PUSH_LARGE, 0.1f, 0.105f}, {BT_ROW_LABEL, 0.06f, 0.051f},
        {BT_TITLE, 0.15f, 0.09f},
    };
    for (const Case& c : cases) {
        Placed placed = Layout(MakeTextButton(c.type, -0.5f, 0.0f, 0.5f, c.height, "ok"));
        ASSERT_EQ(placed.drawn, 1) << "type " << c.type;
        EXPECT_NEAR(placed.p.h, c.size, 1e-6f) << "type " << c.type << " height " << c.height;
        EXPECT_NEAR(placed.p.w, c.size * 0.5f, 1e-6f) << "type " << c.type;
        // The button starts at y 0, so its middle is half its height. For a push button of 0.1 the
        // text of 0.07 starts at 0.015.
        EXPECT_NEAR(placed.p.y + placed.p.h * 0.5f, c.height * 0.5f, 1e-6f) << "centred";
    }
}

TEST_F(ButtonTextLayout, WideTextsAreSqueezedNotCut)
{
    const char* longText = "a label far too long for its little box";
    struct Case {
        int type;
        // The button is 0.2 wide and loses the inset on both sides, 0.005 for labels and 0.01 for
        // push buttons. A squeezed text fills this room, so even the right-aligned label starts at
        // the left inset.
        float room;  // width the text is fitted into
        float left;  // where it starts
    } cases[] = {
        {BT_ROW_LABEL, 0.2f - 0.01f, -0.5f + 0.005f},
        {BT_LABEL_RIGHT, 0.2f - 0.01f, -0.5f + 0.005f},
        {BT_PUSH, 0.2f - 0.02f, -0.5f + 0.01f},
    };
    for (const Case& c : cases) {
        Placed placed = Layout(MakeTextButton(c.type, -0.5f, 0.0f, -0.3f, 0.1f, longText));
        ASSERT_EQ(placed.drawn, 1);
        EXPECT_EQ(placed.text, longText) << "the whole text is drawn";
        // Normal cells are half as wide as high, so a smaller ratio shows that the text was
        // squeezed in width.
        EXPECT_LT(placed.p.w, placed.p.h * 0.5f) << "narrower cells";
        EXPECT_NEAR(WidthOf(placed), c.room, 1e-5f) << "type " << c.type;
        EXPECT_NEAR(placed.p.x, c.left, 1e-5f) << "type " << c.type;
    }
    // A zero-width label is never squeezed.
    Placed free = Layout(MakeTextButton(BT_ROW_LABEL, -0.5f, 0.0f, -0.5f, 0.1f, longText));
    EXPECT_FLOAT_EQ(free.p.w, free.p.h * 0.5f);
}

TEST_F(ButtonTextLayout, Alignment)
{
    struct Case {
        int type;
        int align;  // -1 left edge + 0.005, 0 centre, 1 right edge
        // Distance from the edge the text is aligned to: 0.005 for labels and titles, 0.01 for
        // boxed texts and 0.02 for tabs. Centred texts have none.
        float inset;
    } cases[] = {
        {BT_PUSH, 0, 0.0f},         {BT_ROW_LABEL, -1, 0.005f}, {BT_LABEL_RIGHT, 1, 0.005f},
        {BT_TAB, 1, 0.02f},         {BT_BOXED_LEFT, -1, 0.01f}, {BT_BOXED_CENTRE, 0, 0.0f},
        {BT_BOXED_RIGHT, 1, 0.01f}, {BT_TITLE, -1, 0.005f},
    };
    for (const Case& c : cases) {
        Placed placed = Layout(MakeTextButton(c.type, -0.5f, 0.0f, 0.5f, 0.1f, "ab"));
        ASSERT_EQ(placed.drawn, 1) << "type " << c.type;
        const float width = WidthOf(placed);
        // Compares the point that the alignment fixes: the start of the text, its end or its
        // middle. The text is short enough to keep its normal width in a button 1.0 wide.
        const float got = c.align < 0   ? placed.p.x
                          : c.align > 0 ? placed.p.x + width
                                        : placed.p.x + width * 0.5f;
        const float expected = c.align < 0 ? -0.5f + c.inset : c.align > 0 ? 0.5f - c.inset : 0.0f;
        EXPECT_NEAR(got, expected, 1e-6f) << "type " << c.type;
    }
}

TEST_F(ButtonTextLayout, ShownTexts)
{
    const char* slots[3] = {"off", "on", "maybe"};
    int index = 2, flags = 4;
    char buffer[8] = "abc";
    struct Case {
        const char* what;
        Button button;
        std::string expected;
    } cases[] = {
        {"cycle", MakeTextButton(BT_CYCLE, 0, 0, 0.5f, 0.1f, nullptr), "maybe"},
        {"flag on", MakeTextButton(BT_FLAG, 0, 0, 0.5f, 0.1f, nullptr), "on"},
        {"hidden entry", MakeTextButton(BT_ENTRY_HIDDEN, 0, 0, 0.5f, 0.1f, buffer), "\x95\x95\x95"},
        {"help", MakeTextButton(BT_HELP, 0, 0, 0.1f, 0.1f, nullptr), "?"},
        {"byte plus", MakeTextButton(BT_BYTE_PLUS, 0, 0, 0.1f, 0.1f, nullptr), "\x9B"},
        {"float minus", MakeTextButton(BT_FLOAT_MINUS, 0, 0, 0.1f, 0.1f, nullptr), "\x8B"},
        {"int format", MakeTextButton(BT_INT_FORMAT, 0, 0, 0.5f, 0.1f, "n=%d"), "n=42"},
        {"float readout", MakeTextButton(BT_FLOAT_RIGHT, 0, 0, 0.5f, 0.1f, "%.2f"), "1.50"},
        {"milli readout", MakeTextButton(BT_FLOAT_MILLI, 0, 0, 0.5f, 0.1f, "%.1f"), "2.5"},
        {"lap label", MakeTextButton(BT_LAP_LABEL, 0, 0, 0.5f, 0.1f, "Lap "), "Lap 1:02.34"},
    };
    // For cycle and flag buttons, value holds the address of the variable and text the address of
    // the list of strings, not of one string. For the cycle value2 is the length of the list, for
    // the flag it is the bit: flags 4 with bit 4 shows the second string.
    cases[0].button.value = PtrWord(&index);
    cases[0].button.text = PtrWord(slots);
    cases[0].button.value2 = 3;
    cases[1].button.value = PtrWord(&flags);
    cases[1].button.text = PtrWord(slots);
    cases[1].button.value2 = 4;
    cases[6].button.value = 42;
    // FloatWord lets the integer field carry a float. The milli readout divides by 1000 before
    // formatting, so 2500 shows as 2.5.
    cases[7].button.value = FloatWord(1.5f);
    cases[8].button.value = FloatWord(2500.0f);
    // Lap times count hundredths of a second: 6234 is 62.34 seconds, shown as 1:02.34.
    cases[9].button.value = 6234;
    for (const Case& c : cases) {
        Placed placed = Layout(c.button);
        ASSERT_EQ(placed.drawn, 1) << c.what;
        EXPECT_EQ(placed.text, c.expected) << c.what;
    }
    // An index outside the list shows nothing.
    index = 3;
    EXPECT_EQ(Layout(cases[0].button).drawn, 0);
}

TEST_F(ButtonTextLayout, Colours)
{
    Screen owner;
    // The fourth member is 0, yet the expected text colours are opaque.
    const UiColour red = {200, 10, 10, 0};
    struct Case {
        const char* what;
        int type;
        const UiColour* colour;
        int threeD;
        // Over a 3D scene a label gives up its own colour for a fixed one; value3 set to 1 makes
        // it keep its own.
        int value3;
        bool pressed;
        uint32_t expected;
    } cases[] = {
        {"white without colour", BT_PUSH, nullptr, 0, 0, false, 0xFFFFFFFFu},
        {"own colour", BT_PUSH, &red, 0, 0, false, 0xFFC80A0Au},
        {"pressed is darker", BT_PUSH, &red, 0, 0, true, 0xFFB00000u},
        {"black on coloured buttons", BT_COLOURED, &red, 0, 0, false, 0xFF000000u},
        {"tabs are white", BT_TAB, &red, 0, 0, false, 0xFFFFFFFFu},
        {"label over 3D", BT_ROW_LABEL, &red, 1, 0, false, 0xFFBAC8CCu},
        {"label over 3D with value3 1", BT_ROW_LABEL, &red, 1, 1, false, 0xFFC80A0Au},
        {"title grey over 3D", BT_ROW_LABEL, &UiTitleGrey, 1, 0, false, 0xFFDAFF57u},
        {"label over a picture", BT_ROW_LABEL, &red, 0, 0, false, 0xFFC80A0Au},
    };
    for (const Case& c : cases) {
        Button b = MakeTextButton(c.type, -0.5f, 0.0f, 0.5f, 0.1f, "x");
        b.colour = c.colour;
        b.value3 = c.value3;
        b.owner = &owner;
        // The pointer lies inside the button in all cases, so only the pending press makes the
        // difference. Darkening takes 24 from each channel and stops at 0: 200, 10, 10 becomes B0,
        // 00, 00.
        ButtonPress = c.pressed ? PendingPress{1, 0.0f, 0.05f} : PendingPress{};
        MouseX = 0.0f;
        MouseY = 0.05f;
        Placed placed = Layout(b, c.threeD);
        ASSERT_EQ(placed.drawn, 1) << c.what;
        EXPECT_EQ(placed.p.colour, c.expected) << c.what << std::hex << " got " << placed.p.colour;
    }
}

// The title is 0.15 high, which gives cells 0.09 high and 0.045 wide.
TEST_F(ButtonTextLayout, TitleUsesTheShiftedStyle)
{
    Placed placed = Layout(MakeTextButton(BT_TITLE, -1.0f, -1.0f, 1.0f, -0.85f, "Options"));
    ASSERT_EQ(placed.drawn, 1);
    EXPECT_EQ(placed.p.style, 127);
    EXPECT_NEAR(placed.p.h, 0.6f * 0.15f, 1e-6f);
    EXPECT_NEAR(placed.p.w, 0.3f * 0.15f, 1e-6f) << "titles are never squeezed";
}

}  // namespace
