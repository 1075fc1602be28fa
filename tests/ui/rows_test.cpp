// Option rows and the standard buttons: the buttons each row adds (types, columns, words) and
// what synthetic clicks through the button table do to the rows' targets.
#include <gtest/gtest.h>

#include <vector>

#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/helppage.h"
#include "ui/messagedraw.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// Counts the calls of RowChanged in the running test. SetUp zeroes it, and the choice test zeroes
// it again for each case so that one case's calls don't leak into the next.
int rowChangedCalls = 0;
// Ignores its arguments, so a test can tell only that some row reported a change and how often,
// not which row it was.
int RowChanged(Screen*, intptr_t, intptr_t)
{
    rowChangedCalls++;
    return 0;
}

// Indexed by choice number. The four-step cycle row uses all four words, and rows with fewer
// choices read from the start.
const char* const kRowTexts[] = {"zero", "one", "two", "three"};

// The buttons live in a global table, so a test adds its rows, looks up indices with OfType and
// clicks by index before the next ButtonsReset.
class OptionRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        rowChangedCalls = 0;
        owner_ = Screen();
        owner_.open = 1;
        // ScreenTitle selects layout 0 but also adds a title button. The reset after it drops that
        // button and leaves the layout selected, so the tests count buttons from 0.
        ScreenTitle("Rows", 0, 0);
        ButtonsReset();
    }
    void TearDown() override
    {
        ButtonsReset();
        // The pointer is global while owner_ dies with the fixture, so it must not outlive the
        // test.
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
    }

    void ClickButton(int i)
    {
        // A fatal check inside a helper leaves only the helper. A bad index skips the click and
        // fails the test, but the caller's next lines still run.
        ASSERT_LT(i, ButtonCount);
        ClickTableButton(&owner_, i);
    }
    // Indices of this frame's buttons of a type.
    std::vector<int> OfType(int type) const
    {
        // Indices come out ascending, which is the order the rows added the buttons; the tests
        // rely on this when they take the first or second button of a type.
        std::vector<int> found;
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == type)
                found.push_back(i);
        return found;
    }

    Screen owner_;
};

TEST_F(OptionRows, TitleSelectsTheLayoutAndMovesTheMessageList)
{
    // Starts away from the expected value, so that -0.85 can only come from ScreenTitle. It is
    // also the title's lower edge, where the message list begins.
    MessageListTop = -1.0f;
    ScreenTitle("Title", 5, 0);
    EXPECT_EQ(CurrentRowLayout, &RowLayouts[5]);
    EXPECT_FLOAT_EQ(MessageListTop, -0.85f);
    ASSERT_EQ(ButtonCount, 1);
    EXPECT_EQ(Buttons[0].type, BT_TITLE);
    EXPECT_EQ(Buttons[0].colour, &UiTitleGrey);
    EXPECT_FLOAT_EQ(Buttons[0].y2, -0.85f);
    // A layout outside the table falls back to the first.
    ScreenTitle("Title", ROW_LAYOUTS, 1);
    // ROW_LAYOUTS is the first index past the table. There was no reset in between, so the second
    // title is button 1.
    EXPECT_EQ(CurrentRowLayout, &RowLayouts[0]);
    EXPECT_EQ(Buttons[1].codePage, 0);
}

TEST_F(OptionRows, BottomButtonsSetTheBackFlag)
{
    BackButton(&owner_, 3, RowChanged, nullptr);
    // Checked before RightButton is added, so the flag must come from BackButton alone.
    EXPECT_EQ(BottomCornerUse, 1);
    RightButton(&owner_, 4, RowChanged, nullptr, 0.1f);
    ASSERT_EQ(ButtonCount, 2);
    // The text word holds the string's address as an integer, hence the cast back to a pointer.
    EXPECT_STREQ(reinterpret_cast<const char*>(Buttons[0].text), "back");
    EXPECT_EQ(Buttons[0].colour, &UiButtonRed);
    EXPECT_FLOAT_EQ(Buttons[0].x2, -0.75f);
    EXPECT_STREQ(reinterpret_cast<const char*>(Buttons[1].text), "GO");
    EXPECT_FLOAT_EQ(Buttons[1].x1, 0.65f);
    EXPECT_EQ(Buttons[1].colour, &UiButtonGreen);
}

TEST_F(OptionRows, ChoiceRowKindsThroughClicks)
{
    // The clickedButton is the position in the row, not the choice number. They differ for
    // CHOICE_REVERSED, where button i of three stands for choice 2 - i.
    struct Case {
        int kind;
        int start;
        int clickedButton;
        int expected;
        int changedCalls;
    };
    const Case cases[] = {
        {CHOICE_PLAIN, 1, 2, 2, 1},     // another choice: set and told
        {CHOICE_PLAIN, 1, 1, 1, 0},     // the current choice: not told
        {CHOICE_CLEARS, 1, 1, -1, 0},   // the current choice clears to -1
        {CHOICE_CLEARS, 1, 0, 0, 1},    // another choice sets as usual
        {CHOICE_NOTIFIES, 1, 1, 1, 1},  // the current choice is told too
        {CHOICE_REVERSED, 0, 0, 2, 1},  // the first button stands for the last choice
        {CHOICE_REVERSED, 0, 2, 0, 0},  // the last button for choice 0, the current one
    };
    for (const Case& c : cases) {
        // The row is built anew for each case, since the kind decides how its buttons act and the
        // click writes to this turn's local target.
        ButtonsReset();
        rowChangedCalls = 0;
        int target = c.start;
        ChoiceRow(&owner_, "Choice", 0.0f, &target, 3, kRowTexts, RowChanged, nullptr, c.kind);
        const std::vector<int> choices = OfType(BT_CHOICE);
        ASSERT_EQ(choices.size(), 3u);
        // For the reversed row starting at 0, button 0 means choice 2 - 0 = 2. That differs from
        // the target, so the target becomes 2 and the callback runs once.
        ClickButton(choices[size_t(c.clickedButton)]);
        EXPECT_EQ(target, c.expected) << "kind " << c.kind << " button " << c.clickedButton;
        EXPECT_EQ(rowChangedCalls, c.changedCalls)
            << "kind " << c.kind << " button " << c.clickedButton;
    }
}

TEST_F(OptionRows, ChoiceButtonsShareTheValueColumn)
{
    // The title adds a button of its own, which does no harm here because the choices are found by
    // type.
    ScreenTitle("", 5, 0);  // value column -0.25..0.25
    int target = 2;
    ChoiceRow(&owner_, "Choice", 0.1f, &target, 3, kRowTexts, nullptr, nullptr, CHOICE_REVERSED);
    const std::vector<int> choices = OfType(BT_CHOICE);
    ASSERT_EQ(choices.size(), 3u);
    const int expectedChoice[] = {2, 1, 0};
    for (size_t i = 0; i < 3; i++) {
        const Button& b = Buttons[choices[i]];
        EXPECT_EQ(int(b.value2), expectedChoice[i]);
        // The text word of a choice holds the address of an entry in kRowTexts, not of the string,
        // so it takes two steps to reach the characters.
        EXPECT_STREQ(*reinterpret_cast<const char* const*>(b.text), kRowTexts[expectedChoice[i]]);
        EXPECT_EQ(b.colour, expectedChoice[i] == 2 ? &UiTextSelected : &UiTextUnselected);
        EXPECT_FLOAT_EQ(b.y1, 0.1f);
        EXPECT_FLOAT_EQ(b.y2, 0.16f);
    }
    EXPECT_FLOAT_EQ(Buttons[choices[0]].x1, -0.25f);
    // Compared exactly, not with a tolerance: the column is cut in three, and a sum of rounded
    // thirds could miss 0.25 by a bit. Neighbours must likewise share the very same edge, with no
    // gap or overlap.
    EXPECT_EQ(Buttons[choices[2]].x2, 0.25f);  // exactly the column's end
    EXPECT_EQ(Buttons[choices[0]].x2, Buttons[choices[1]].x1);
}

TEST_F(OptionRows, CycleAndFlagRowsChangeTheirTargets)
{
    // Bit 0 of the flags lies outside the row's mask 0x30 and must survive the clicks.
    int index = 2, flags = 0x11;
    for (int step = 0; step < 3; step++) {
        ButtonsReset();
        CycleRow(&owner_, "Cycle", 0.0f, &index, 4, kRowTexts, RowChanged, nullptr);
        ClickButton(OfType(BT_CYCLE).at(0));
    }
    EXPECT_EQ(index, 1);  // 2 -> 3 -> 0 -> 1
    EXPECT_EQ(rowChangedCalls, 3);
    for (int step = 0; step < 2; step++) {
        ButtonsReset();
        FlagRow(&owner_, "Flag", 0.2f, &flags, 0x30, kRowTexts, RowChanged);
        ClickButton(OfType(BT_FLAG).at(0));
        // The click flips both bits of the mask: 0x11 ^ 0x30 = 0x21, and a second flip gives 0x11
        // again.
        EXPECT_EQ(flags, step == 0 ? 0x21 : 0x11);
    }
    // The counter was not zeroed between the loops: 3 cycle clicks and 2 flag clicks.
    EXPECT_EQ(rowChangedCalls, 5);
    // A stored value outside the cycle comes back into it.
    index = -7;
    // One step on from -7 is -6, which wraps into 0..3 as -6 + 8 = 2. A plain C++ remainder would
    // give -2 and index outside the words.
    CycleNext(nullptr, 4, PtrWord(&index));
    EXPECT_EQ(index, 2);
}

TEST_F(OptionRows, HelpButtonOnlyWithAKeyAndItOpensThePage)
{
    int index = 0;
    CycleRow(&owner_, "Cycle", 0.0f, &index, 2, kRowTexts, nullptr, nullptr);
    EXPECT_TRUE(OfType(BT_HELP).empty());
    TextRow(&owner_, "Text", 0.1f, "fixed", HELP_PAGE_HELP);
    const std::vector<int> help = OfType(BT_HELP);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_FLOAT_EQ(Buttons[help[0]].x1, RowLayouts[0].helpX1);
    EXPECT_EQ(OfType(BT_PUSH).size(), 1u);
    // The fixed text has no owner, so only the help button beside it takes clicks.
    EXPECT_EQ(Buttons[OfType(BT_PUSH)[0]].owner, nullptr);
    ClickButton(help[0]);
    ASSERT_NE(owner_.child, nullptr);
    EXPECT_EQ(ActiveScreen, owner_.child);
    EXPECT_EQ(owner_.child->parent, &owner_);
    // Opening the page is not yet accepting it.
    EXPECT_EQ(HelpAccepted, 0);
}

TEST_F(OptionRows, ScrollBarPartsByLength)
{
    struct Part {
        int type;
        float y1, y2;
    };
    // At 0.2 the arrows take 0.04 each and the thumb the 0.12 between them. At 0.1 the arrows
    // share the length and there is no thumb; at 0.05 the down arrow takes it all.
    struct Case {
        float length;
        std::vector<Part> parts;  // before the background
    };
    const Case cases[] = {
        {0.2f,
         {{BT_SCROLL_UP, 0.0f, 0.04f},
          {BT_SCROLL_THUMB, 0.04f, 0.16f},
          {BT_SCROLL_DOWN, 0.16f, 0.2f}}},
        {0.1f, {{BT_SCROLL_UP, 0.0f, 0.05f}, {BT_SCROLL_DOWN, 0.05f, 0.1f}}},
        {0.05f, {{BT_SCROLL_DOWN, 0.0f, 0.05f}}},
    };
    for (const Case& c : cases) {
        ButtonsReset();
        int32_t position = 3;
        ScrollBar(&owner_, -0.5f, 0.4f, 0.0f, 0.45f, c.length, &position, 5, 20);
        ASSERT_EQ(ButtonCount, int(c.parts.size()) + 1) << "length " << c.length;
        for (size_t i = 0; i < c.parts.size(); i++) {
            const Button& b = Buttons[i];
            EXPECT_EQ(b.type, c.parts[i].type) << "length " << c.length << " part " << i;
            // Some expected edges are 0, where a comparison relative to the value's size leaves
            // almost no room for rounding, so a fixed tolerance is used.
            EXPECT_NEAR(b.y1, c.parts[i].y1, 1e-6f);
            EXPECT_NEAR(b.y2, c.parts[i].y2, 1e-6f);
            EXPECT_FLOAT_EQ(b.x1, 0.4f);
            if (b.type != BT_SCROLL_THUMB)
                EXPECT_EQ(b.codePage, 10);
            EXPECT_EQ(b.owner, b.type == BT_SCROLL_THUMB ? nullptr : &owner_);
        }
        const Button& area = Buttons[ButtonCount - 1];
        EXPECT_EQ(area.type, BT_SCROLL_AREA);
        EXPECT_FLOAT_EQ(area.x1, -0.5f);
        EXPECT_EQ(area.value, PtrWord(&position));
        // In this button the text word is a plain number: the position, 3. The next word is the
        // end of the shown part, 3 + 5 = 8, and the last the total of 20.
        EXPECT_EQ(area.text, 3);
        EXPECT_EQ(area.value2, 8);
        EXPECT_EQ(area.value3, 20);
    }
    // The down arrow of the shortest bar scrolls the list.
    int32_t position = 3;
    ButtonsReset();
    ScrollBar(&owner_, -0.5f, 0.4f, 0.0f, 0.45f, 0.05f, &position, 5, 20);
    // At this length the down arrow is the first button, so index 0 scrolls from 3 to 4.
    ClickButton(0);
    EXPECT_EQ(position, 4);
}

TEST_F(OptionRows, SliderStepsAndTheValueLabel)
{
    float value = 0.5f;
    SliderRow(&owner_, "Level %.1f", 0.0f, &value, 0.0f, 1.0f, RowChanged);
    ASSERT_EQ(ButtonCount, 4);
    EXPECT_EQ(Buttons[0].type, BT_FLOAT_LEFT);
    // The label's word carries the bits of the float, not a converted integer, so WordFloat is
    // needed to read it.
    EXPECT_FLOAT_EQ(WordFloat(Buttons[0].value), 0.5f);
    EXPECT_EQ(Buttons[1].type, BT_FLOAT_MINUS);
    EXPECT_EQ(Buttons[2].type, BT_FLOAT_PLUS);
    EXPECT_EQ(Buttons[3].type, BT_SLIDER);
    EXPECT_FLOAT_EQ(Buttons[1].y1, 0.005f);
    EXPECT_FLOAT_EQ(Buttons[1].x2 - Buttons[1].x1, 0.03f);
    // Button 2 is the plus button; one click adds 0.1 to the 0.5.
    ClickButton(2);
    EXPECT_FLOAT_EQ(value, 0.6f);
    EXPECT_EQ(rowChangedCalls, 1);
}

TEST_F(OptionRows, RowsWithoutACallbackCannotBeClicked)
{
    OnOffRow(&owner_, "On", 0.0f, "yes", 1, nullptr, nullptr);
    ArrowValueRow(&owner_, "Arrows", "%d", 0.1f, 4, 7, nullptr, nullptr);
    // Without a callback even the labels and arrows have a null owner, which is what keeps clicks
    // from reaching them.
    for (int i = 0; i < ButtonCount; i++)
        EXPECT_EQ(Buttons[i].owner, nullptr) << "button " << i;
    ButtonsReset();
    ArrowValueRow(&owner_, "Arrows", "%d", 0.1f, 4, 7, RowChanged, nullptr);
    const std::vector<int> arrows = OfType(BT_PUSH);
    ASSERT_EQ(arrows.size(), 2u);
    // The first arrow carries the number given to the row, 4, and the second that number plus one.
    // The 7 is the value shown through the format.
    EXPECT_EQ(Buttons[arrows[0]].value, 4);
    EXPECT_EQ(Buttons[arrows[1]].value, 5);
    EXPECT_EQ(Buttons[OfType(BT_INT_FORMAT).at(0)].value, 7);
}

TEST_F(OptionRows, TextEntryRowCarriesItsBufferLengthAndTitle)
{
    char name[16] = "driver";
    // The length 15 leaves the last of the 16 bytes for the terminator. The button keeps the
    // buffer's address, so the buffer must live as long as the button does.
    TextEntryRowKind9(&owner_, "Password", 0.0f, name, 15, nullptr);
    const std::vector<int> entry = OfType(BT_ENTRY_HIDDEN);
    ASSERT_EQ(entry.size(), 1u);
    const Button& b = Buttons[entry[0]];
    EXPECT_EQ(b.value, PtrWord(name));
    EXPECT_EQ(b.value2, 15);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.value3), "Password");
    EXPECT_EQ(b.codePage, 0);
    EXPECT_EQ(b.colour, &UiTextString);
}

TEST_F(OptionRows, ColourEditorBarsCoverTheThreeBytes)
{
    uint8_t colour[4] = {10, 20, 30, 0};
    ValueRow(&owner_, "Colour", 0.0f, colour, 0, 255, RowChanged);
    const std::vector<int> bars = OfType(BT_BYTE_BAR);
    ASSERT_EQ(bars.size(), 3u);
    // Each bar addresses one byte of the colour directly; the fourth byte gets no bar.
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(Buttons[bars[i]].value, PtrWord(colour + i));
    EXPECT_FLOAT_EQ(Buttons[bars[2]].y2, 0.12f);  // two rows of layout 0
    EXPECT_EQ(OfType(BT_SWATCH).size(), 1u);
}

}  // namespace
