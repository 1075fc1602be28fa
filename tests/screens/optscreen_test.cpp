// The Screen tab over an owner: the depth filter and the lines it lists, refresh rates grouped
// on one line, a click asking the frame loop for a mode, and the mode keys' question.
#include <gtest/gtest.h>

#include <cstring>

#include "app/config.h"
#include "core/messages.h"
#include "platform/gfx/format.h"
#include "render/device.h"
#include "screens/options.h"
#include "screens/optiontabs.h"
#include "screens/optscreen.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"

#include "screens/optionshellfixture.h"

namespace {

// The tests drive the Screen tab as a child of the fixture's owner and read the results from
// shared state. A test fills adapter 0's mode list, sets the filter, the window flag or the mode
// in use, then opens the tab, which also runs a frame. It then scans the button table for the
// buttons it needs and clicks them by index. Outcomes show up in the two integers here, which the
// option hooks point at, in the message dialog and in the mode presets. In both integers -1 stands
// for no mode.
int scrRequest = -1;
int scrModeInUse = -1;

DisplayModeRecord ScrMode(int w, int h, uint32_t format, int refresh)
{
    DisplayModeRecord m;
    m.width = w;
    m.height = h;
    m.format = format;
    // Only these two formats count as 16-bit; any other value, such as the 99 used below, leaves
    // the flag off.
    m.is16Bit = format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
    m.refresh = refresh;
    return m;
}

class ScreenTabTest : public OptionShellFixture {
protected:
    void SetUp() override
    {
        OptionShellFixture::SetUp();
        scrRequest = -1;
        scrModeInUse = -1;
        OptionsHooks.fullScreenModeRequest = &scrRequest;
        OptionsHooks.fullScreenModeIndex = &scrModeInUse;
        // One adapter with an empty mode list; Modes() and ModeButtons() index element 0 and need
        // it to exist.
        Adapters.assign(1, AdapterRecord{});
        AdapterIndex = 0;
    }
    void TearDown() override
    {
        OptionShellFixture::TearDown();
        Adapters.clear();
    }
    void Open()
    {
        ScreenSetChild(&owner_, ScreenOptionsNew(&owner_, 0));
        Frame();
    }
    // Returns table indexes in table order. Mode lines are told from the tab's other value buttons
    // by their place at the left and by a value from 1 to the number of modes: with two modes, 1
    // and 2 pass and 0 does not. Scroll parts are counted whoever owns them.
    std::vector<int> ModeButtons(int* scrollButtons = nullptr)
    {
        std::vector<int> found;
        int scroll = 0;
        for (int i = 0; i < ButtonCount; i++) {
            const Button& b = Buttons[i];
            if (b.type == BT_SCROLL_UP || b.type == BT_SCROLL_DOWN || b.type == BT_SCROLL_THUMB)
                scroll++;
            if (b.owner == owner_.child && b.type == BT_PUSH_VALUE && b.x1 < -0.6f && b.value > 0 &&
                b.value <= int(Adapters[0].modes.size()) && b.y1 > -0.51f)
                found.push_back(i);
        }
        if (scrollButtons)
            *scrollButtons = scroll;
        return found;
    }
    std::vector<DisplayModeRecord>& Modes() { return Adapters[0].modes; }
};

TEST_F(ScreenTabTest, FilterListsItsDepthsAndResetsTheScroll)
{
    // Widths run from 640 to 1104 in steps of 16, giving 30 separate sizes, so no two share a
    // line.
    for (int w = 640; w < 640 + 30 * 16; w += 16)
        Modes().push_back(ScrMode(w, 480, D3DFMT_R5G6B5, 0));
    Cfg.smowModes = 3;
    Open();
    int scroll = 0;
    EXPECT_EQ(ModeButtons(&scroll).size(), size_t(SCREEN_OPTION_LINES));
    EXPECT_GT(scroll, 0) << "30 lines need a scroll bar";
    *ScreenOptionsScroll(owner_.child) = 4;

    Cfg.smowModes = 2;
    // Called for its side effect: after the filter change it puts the scroll back from 4 to 0,
    // before another frame runs.
    ModeCount(owner_.child);
    EXPECT_EQ(*ScreenOptionsScroll(owner_.child), 0);
    Frame();
    EXPECT_TRUE(ModeButtons(&scroll).empty()) << "16-bit modes under the 32-bit filter";
    EXPECT_EQ(scroll, 0);
    EXPECT_EQ(ScreenOptionsLineCount(owner_.child), 0);
}

TEST_F(ScreenTabTest, ModeTextsAndRefreshGroups)
{
    Modes() = {ScrMode(800, 600, D3DFMT_X8R8G8B8, 60), ScrMode(800, 600, D3DFMT_X8R8G8B8, 75),
               ScrMode(1024, 768, D3DFMT_R5G6B5, 60), ScrMode(1024, 768, 99, 0)};
    Modes()[3].reserved = 1;
    Open();
    EXPECT_EQ(ScreenOptionsHasRefreshVariants(owner_.child), 1);
    EXPECT_EQ(ScreenOptionsLineCount(owner_.child), 2) << "two rates of one size share a line";
    char text[64] = {};
    EXPECT_EQ(ModeText(owner_.child, text, 1, 1), 1);
    EXPECT_STREQ(text, "800 x 600 (32 bit 75 Hz)");
    // The last argument asks for the refresh rate: this mode has 60 Hz, yet with 0 the text ends
    // at the depth.
    EXPECT_EQ(ModeText(owner_.child, text, 2, 0), 1);
    EXPECT_STREQ(text, "1024 x 768 (16 bit)");
    EXPECT_EQ(ModeText(owner_.child, text, 3, 0), 0) << "a hidden mode is not listed";
    // The text is written even though the result is 0, and the unknown format 99 reads as 0 bit.
    EXPECT_STREQ(text, "1024 x 768 (0 bit)");
    // The buffer still holds the previous text, so it is emptied to show that index 9, past the
    // four modes, leaves it untouched.
    text[0] = 0;
    EXPECT_EQ(ModeText(owner_.child, text, 9, 0), 0);
    EXPECT_STREQ(text, "") << "nothing written outside the list";
    EXPECT_EQ(ModeFormatOf(D3DFMT_X1R5G5B5).depth, 16);
    EXPECT_STREQ(ModeFormatOf(D3DFMT_A8R8G8B8).name, "A888");
}

TEST_F(ScreenTabTest, ClickRequestsTheModeUnlessItIsInUse)
{
    Modes() = {ScrMode(640, 480, D3DFMT_X8R8G8B8, 0), ScrMode(800, 600, D3DFMT_X8R8G8B8, 0)};
    Windowed = 1;
    scrModeInUse = 1;
    Open();
    std::vector<int> lines = ModeButtons();
    ASSERT_EQ(lines.size(), 2u);
    ClickTableButton(owner_.child, lines[1]);
    EXPECT_EQ(scrRequest, 1) << "in a window every line asks for full screen";

    // Clears the earlier request, otherwise the check for no request would see the 1 from the
    // windowed click.
    scrRequest = -1;
    Windowed = 0;
    Frame();
    lines = ModeButtons();
    ClickTableButton(owner_.child, lines[1]);
    EXPECT_EQ(scrRequest, -1) << "the mode in use";
    Frame();
    lines = ModeButtons();
    ClickTableButton(owner_.child, lines[0]);
    EXPECT_EQ(scrRequest, 0);
}

TEST_F(ScreenTabTest, ModeKeyAlreadyHoldingTheModeOnlySaysSo)
{
    Modes() = {ScrMode(640, 480, D3DFMT_X8R8G8B8, 0), ScrMode(800, 600, D3DFMT_X8R8G8B8, 0)};
    Windowed = 0;
    scrModeInUse = 1;
    // The first key already holds mode 1, the one in use, while the second holds mode 0, so one
    // click of each covers both answers.
    DisplayModePreset[0].modeIndex = 1;
    DisplayModePreset[1].modeIndex = 0;
    Open();
    int f9 = -1, f10 = -1;
    for (int i = 0; i < ButtonCount; i++) {
        if (Buttons[i].owner != owner_.child || Buttons[i].x1 < 0.25f ||
            Buttons[i].type != BT_PUSH_VALUE)
            continue;
        // For the key buttons at the right, the value is the preset's index, counted from 0.
        if (Buttons[i].value == 0)
            f9 = i;
        if (Buttons[i].value == 1)
            f10 = i;
    }
    ASSERT_GE(f9, 0);
    ASSERT_GE(f10, 0);
    ClickTableButton(owner_.child, f9);
    ASSERT_NE(owner_.child->child, nullptr);
    EXPECT_STREQ(TheMessageDialog.text, "SHIFT + F9 is already assigned to selected mode");
    EXPECT_EQ(TheMessageDialog.callback, nullptr);
    DialogsReset();

    Frame();
    // The index found before the first dialog is reused, so this relies on the new frame keeping
    // the button at the same place in the table.
    ClickTableButton(owner_.child, f10);
    EXPECT_STREQ(TheMessageDialog.text, "Assign SHIFT + F10 to mode 800 x 600 (32 bit)?");
    ASSERT_NE(TheMessageDialog.callback, nullptr);
    // Stands in for the user's consent, passing on the two values the dialog stored; the preset
    // then takes the mode's index, size and depth flag.
    TheMessageDialog.callback(owner_.child, TheMessageDialog.valueA, TheMessageDialog.valueB);
    EXPECT_EQ(DisplayModePreset[1].modeIndex, 1);
    EXPECT_EQ(DisplayModePreset[1].width, 800);
    EXPECT_EQ(DisplayModePreset[1].height, 600);
    EXPECT_EQ(DisplayModePreset[1].is16Bit, 0);
}

}  // namespace
