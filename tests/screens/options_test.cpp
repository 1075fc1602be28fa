// The options shell over an owner screen: the remembered tab read from cfg.txt, the replay
// restriction of the tab column, stepping round the tabs, OK closing tab and shell with one
// save, a click on the shown tab, and the column hidden under a tab's dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/config.h"
#include "core/session.h"
#include "race/session.h"
#include "screens/menusettings.h"
#include "screens/options.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"

#include "screens/optionshellfixture.h"

namespace {

// Opens the options shell under the owner screen and follows it from frame to frame. OptionsTab is
// the remembered tab and OptionsTabShown the one on screen, 0 when there is none. What decides the
// first tab, such as the configuration line or the replay flag, has to be set before Open. Clicks
// go to ActiveScreen and show their effect after one or more frames, while optShellSaves counts
// the configuration saves made on the way.
int optShellSaves = 0;

class OptionsShellTest : public OptionShellFixture {
protected:
    void SetUp() override
    {
        OptionShellFixture::SetUp();
        MprPlaybackOn = 0;
        GameMode = GAME_MODE_NONE;
        optShellSaves = 0;
        MenuSettings.SaveConfig = [] { optShellSaves++; };
    }
    void TearDown() override
    {
        // The base class closes the open tab first, while the counting save hook is still in
        // place; the hook is cleared afterwards.
        OptionShellFixture::TearDown();
        MenuSettings.SaveConfig = nullptr;
        MprPlaybackOn = 0;
        GameMode = GAME_MODE_NONE;
    }
    void Open()
    {
        ScreenSetChild(&owner_, OptionsScreenNew(&owner_, 0));
        Frame();
    }
    // The cast holds only while the owner's child is the shell; once it has closed the result is
    // null.
    OptionsScreenRec* Shell() { return static_cast<OptionsScreenRec*>(owner_.child); }
    // Indices of this frame's buttons that choose a tab (the OK button included: value 0).
    std::vector<int> TabButtons()
    {
        std::vector<int> found;
        // The callback tells these buttons apart from the tab's own, which share the same table.
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].callback == OptionsSelectTab)
                found.push_back(i);
        return found;
    }
    int ButtonOfTab(int tab)
    {
        for (int i : TabButtons())
            if (Buttons[i].value == tab)
                return i;
        return -1;
    }
};

TEST_F(OptionsShellTest, RememberedTabIsClampedWhenRead)
{
    struct Case {
        const char* line;
        int tab;
    } cases[] = {{"Options 0\n", 1}, {"Options 12\n", 9}, {"Options 4\n", 4}};
    for (const Case& c : cases) {
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fputs(c.line, f);
        std::rewind(f);
        ReadConfigFrom(f);
        std::fclose(f);
        ResetClickState();
        Open();
        EXPECT_EQ(OptionsTabShown, c.tab) << c.line;
        ASSERT_NE(Shell(), nullptr);
        // Only the tab is closed here; the shell follows by itself within the next two frames.
        ScreenClose(Shell()->child);
        Frame();
        Frame();
        EXPECT_EQ(owner_.child, nullptr) << c.line;
        EXPECT_EQ(OptionsTabShown, 0);
    }
}

TEST_F(OptionsShellTest, ReplayLeavesOutDriverAndControls)
{
    MprPlaybackOn = 1;
    OptionsTab = 7;
    Open();
    EXPECT_EQ(OptionsTabShown, 1) << "a remembered Controls tab becomes Audio";
    std::vector<int> tabs = TabButtons();
    // Nine tabs less numbers 6 and 7 leave seven, and the OK button makes eight.
    ASSERT_EQ(tabs.size(), 8u) << "seven tabs and OK";
    EXPECT_EQ(ButtonOfTab(6), -1);
    EXPECT_EQ(ButtonOfTab(7), -1);
    const Button& display = Buttons[ButtonOfTab(5)];
    const Button& game = Buttons[ButtonOfTab(8)];
    // 0.125 is the distance of one row, so no gap is left where tabs 6 and 7 would be.
    EXPECT_FLOAT_EQ(game.y1 - display.y1, 0.125f) << "Game directly under Display";
}

TEST_F(OptionsShellTest, SteppingWrapsAndSkipsTheLeftOutTabs)
{
    Open();
    struct Case {
        // Direction 1 goes forward and 0 goes back. In a replay 5 forward gives 8 and 8 back gives
        // 5, while 9 forward wraps to 1 in both modes.
        int replay, from, direction, to;
    } cases[] = {{0, 9, 1, 1}, {0, 1, 0, 9}, {0, 5, 1, 6},
                 {1, 5, 1, 8}, {1, 8, 0, 5}, {1, 9, 1, 1}};
    for (const Case& c : cases) {
        MprPlaybackOn = c.replay;
        OptionsTab = c.from;
        // Cleared so that the value checked comes from this step and not from the previous case.
        // No frame runs in between, so the shell cannot act on it first.
        Shell()->PendingTab = 0;
        OptionsStepTab(Shell(), 0, c.direction);
        EXPECT_EQ(Shell()->PendingTab, c.to) << c.from << " direction " << c.direction;
    }
}

TEST_F(OptionsShellTest, OkClosesTabAndShellWithOneSave)
{
    Open();
    Screen* tab = Shell()->child;
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(ActiveScreen, tab);
    EXPECT_EQ(DialogOpen, 1);
    const int ok = ButtonOfTab(0);
    ASSERT_GE(ok, 0);
    ClickTableButton(ActiveScreen, ok);
    // Tab and shell do not close at the same moment, so a few frames are run before checking that
    // both are gone.
    for (int i = 0; i < 3; i++)
        Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(optShellSaves, 1);
    EXPECT_EQ(OptionsTabShown, 0);
    EXPECT_EQ(DialogOpen, 0);
    EXPECT_EQ(ActiveScreen, &owner_);
}

TEST_F(OptionsShellTest, ClickingTheShownTabDoesNothingAndAnotherReplacesIt)
{
    OptionsTab = 2;
    Open();
    Screen* tab = Shell()->child;
    ClickTableButton(ActiveScreen, ButtonOfTab(2));
    Frame();
    Frame();
    EXPECT_EQ(Shell()->child, tab);
    // Freeing the Screen tab saves, so a count of 0 shows that the tab was not closed and opened
    // again.
    EXPECT_EQ(optShellSaves, 0);

    ClickTableButton(ActiveScreen, ButtonOfTab(3));
    Frame();
    EXPECT_EQ(optShellSaves, 1) << "the Screen tab saved when it was freed";
    EXPECT_EQ(OptionsTabShown, 3);
    EXPECT_EQ(OptionsTab, 3);
    EXPECT_EQ(ActiveScreen, Shell()->child);
}

TEST_F(OptionsShellTest, NoTabColumnWhileTheTabShowsADialog)
{
    Open();
    EXPECT_FALSE(TabButtons().empty());
    // The message becomes a child of the tab, and the column disappears when the next frame
    // rebuilds the table.
    ShowDialogMessage(Shell()->child, "message");
    ASSERT_NE(Shell()->child->child, nullptr);
    Frame();
    EXPECT_TRUE(TabButtons().empty());
    // The buttons that step round the tabs have a callback of their own, which TabButtons does not
    // look for.
    for (int i = 0; i < ButtonCount; i++)
        EXPECT_NE(Buttons[i].callback, OptionsStepTab);
}

}  // namespace
