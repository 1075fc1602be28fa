// The first-start sequence driven by synthetic clicks over an owner screen: which page each
// step shows with which buttons, leaving through the credits, finishing into the entry screen
// with everything saved, the buttons withheld while a page has a dialog, and the tips page
// that takes no keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/session.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/session.h"
#include "screens/credits.h"
#include "screens/firststart.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/helppage.h"
#include "ui/screen.h"
#include "zyndata/help_file.h"

namespace {

int firstStartSaves = 0;

}  // namespace

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogOpen = TextEntryOpen = 0;
        DialogsReset();
        GameMode = GAME_MODE_NONE;
        for (const char* folder : {"data", "data/misc", "data/language"})
            ASSERT_TRUE(MakeFolder(folder));
        std::string error;
        ASSERT_TRUE(WriteDefaultHelpFile("data", &error)) << error;
        std::snprintf(ControlsPath, sizeof ControlsPath, "data\\misc\\fs_test.con");
        std::remove("data/misc/fs_test.con");
        std::remove("data/misc/cfg.clb");
        firstStartSaves = 0;
        FirstStartHooks.saveConfig = [] { firstStartSaves++; };
        ScreenInit(&owner_, nullptr, RunChildFrame, nullptr, nullptr, nullptr, 1);
        ASSERT_EQ(ScreenSetChild(&owner_, FirstStartNew(&owner_)), &FirstStartScreen);
        ASSERT_NE(FirstStartScreen.child, nullptr) << "the driver page";
        ASSERT_EQ(ActiveScreen, FirstStartScreen.child);
    }
    void TearDown() override
    {
        DialogsReset();
        FirstStartHooks = FirstStartHookTable{};
        ControlsPath[0] = 0;
        GameMode = GAME_MODE_NONE;
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
    }

    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    static const Button* Find(const char* text)
    {
        for (int i = ButtonCount - 1; i >= 0; i--)
            if (Buttons[i].text &&
                !std::strcmp(reinterpret_cast<const char*>(Buttons[i].text), text))
                return &Buttons[i];
        return nullptr;
    }
    // A frame, a click on the button with that text, and the frame that acts on it.
    void Click(const char* text)
    {
        Frame();
        const Button* b = Find(text);
        ASSERT_NE(b, nullptr) << "no button \"" << text << "\" on step " << FirstStartScreen.Step;
        ClickTableButton(ActiveScreen, int(b - Buttons));
        Frame();
    }
    void ToTipsPage()
    {
        for (const char* text : {"next", "agree", "next", "next"})
            Click(text);
    }
    void ExpectButtons(const char* left, const char* right)
    {
        Frame();
        EXPECT_NE(Find(left), nullptr) << left << " on step " << FirstStartScreen.Step;
        EXPECT_NE(Find(right), nullptr) << right << " on step " << FirstStartScreen.Step;
    }

    Screen owner_;
};

// Each page comes with its buttons; back on the garage goes to the agreement, not the driver
// page, and the agreement is the help page of that key.
TEST_F(FirstStartTest, PagesAndButtonsByStep)
{
    struct Walk {
        const char* click;  // null: the page the sequence opens on
        int step;
        const char *left, *right;
    } walk[] = {
        {nullptr, 0, "exit", "next"}, {"next", 1, "exit", "agree"}, {"agree", 2, "back", "next"},
        {"back", 1, "exit", "agree"}, {"agree", 2, "back", "next"}, {"next", 3, "back", "next"},
        {"next", 4, "back", "GO"},
    };
    for (const Walk& w : walk) {
        if (w.click)
            Click(w.click);
        EXPECT_EQ(FirstStartScreen.Step, w.step) << "after " << (w.click ? w.click : "opening");
        EXPECT_EQ(owner_.child, &FirstStartScreen);
        ExpectButtons(w.left, w.right);
        if (w.step == 1)
            EXPECT_NE(std::strstr(HelpScreenText().lines[0], "free software"), nullptr)
                << "the agreement page: " << HelpScreenText().lines[0];
    }
    EXPECT_EQ(FirstStartScreen.child, &TipsScreen);
    EXPECT_STREQ(TipsScreen.Title, "5 Tips");
    EXPECT_NE(Find("Use of a force feedback steering wheel is recommended"), nullptr);
    EXPECT_EQ(firstStartSaves, 0);
}

// exit on the driver page and on the agreement frees a loaded world and hands over to the
// credits, which run in the sequence's place.
TEST_F(FirstStartTest, ExitOnFirstTwoPagesOpensCredits)
{
    for (int agreement = 0; agreement < 2; agreement++) {
        SetUp();
        static World world;
        WorldInit(world);
        TrackWorld = &world;
        if (agreement)
            Click("next");
        Click("exit");
        EXPECT_EQ(owner_.child, &CreditsScreen) << "from step " << agreement;
        EXPECT_EQ(ActiveScreen, &CreditsScreen);
        EXPECT_EQ(GameMode, GAME_MODE_CREDITS);
        EXPECT_EQ(TrackWorld, nullptr);
        EXPECT_EQ(world.Entities, nullptr) << "the world was freed";
        EXPECT_EQ(firstStartSaves, 0);
        WorldFree(world);
    }
}

// GO on the tips page opens the entry screen in the sequence's place and writes cfg.txt (the
// shell's save), the controls file and the calibration.
TEST_F(FirstStartTest, GoOpensEntryAndSaves)
{
    ToTipsPage();
    ASSERT_EQ(FirstStartScreen.Step, 4);
    EXPECT_FALSE(FileExists("data\\misc\\fs_test.con"));
    Click("GO");
    ASSERT_NE(owner_.child, nullptr);
    EXPECT_NE(owner_.child, &FirstStartScreen);
    EXPECT_EQ(ActiveScreen, owner_.child) << "the entry screen";
    EXPECT_EQ(owner_.child->parent, &owner_);
    EXPECT_EQ(firstStartSaves, 1);
    EXPECT_TRUE(FileExists("data\\misc\\fs_test.con"));
    EXPECT_TRUE(FileExists(CALIBRATION_PATH));
}

// While the page shows a dialog, or nothing is drawn, the sequence's buttons are not there,
// and a click on one left from an earlier frame does nothing.
TEST_F(FirstStartTest, NoButtonsWhilePageHasDialog)
{
    Screen* page = FirstStartScreen.child;
    Frame();
    const Button* next = Find("next");
    ASSERT_NE(next, nullptr);
    const int stale = int(next - Buttons);
    ShowDialogMessage(page, "Can't have the same name as another driver");
    ASSERT_NE(page->child, nullptr);
    ClickTableButton(page->child, stale);
    EXPECT_EQ(FirstStartScreen.StepDelta, 0);
    Frame();
    EXPECT_EQ(Find("exit"), nullptr);
    EXPECT_EQ(Find("next"), nullptr);
    DialogsReset();
    ScreenRefocus(page);
    NoDrawFrame = 1;
    Frame();
    EXPECT_EQ(Find("next"), nullptr);
    NoDrawFrame = 0;
    ExpectButtons("exit", "next");
    EXPECT_EQ(FirstStartScreen.Step, 0);
}

// Keys on the tips page do nothing; Esc on the sequence itself ends it with no other screen.
TEST_F(FirstStartTest, KeysOnTipsPageDoNothing)
{
    ToTipsPage();
    ASSERT_EQ(ActiveScreen, &TipsScreen);
    for (int code : {int(KEY_ESCAPE), int(KEY_RETURN), int('Q'), int('X'), int('T'), int('H')})
        TipsScreen.onKey(&TipsScreen, code);
    Frame();
    EXPECT_EQ(ActiveScreen, &TipsScreen);
    EXPECT_EQ(FirstStartScreen.child, &TipsScreen);
    EXPECT_EQ(FirstStartScreen.Step, 4);

    SetActiveScreen(&FirstStartScreen);
    FirstStartKeys(&FirstStartScreen, KEY_ESCAPE);
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(firstStartSaves, 0);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
}
