// The Misc tab: the frame-time steps, the high-resolution skin choice that waits for its help
// page, the inverted "Load track when starting :" flag and the draw-distance row that only the
// multiplayer speed-up shows.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "physics/settings.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "screens/optmisc.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/helppage.h"
#include "ui/screen.h"

namespace {

// Tests the Misc tab through MiscOptions, the one screen object that MiscOptionsNew hands out. A
// test runs a frame to fill the button table, finds a button by the setting it edits and its type,
// clicks it, and runs another frame so that a closed page or tab takes effect. SetUp writes known
// values into the shared settings and counts saves in miscConfigSaves. The frame-time steps are
// checked without a screen.
int miscConfigSaves = 0;

}  // namespace

class MiscTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogsReset();
        // Both skin settings start at 1, so one click reaches 2, the choice that opens the help
        // page.
        Cfg.autoGetSkins = 1;
        Cfg.helmetSkins = 1;
        Cfg.editorOptions = 0;
        Cfg.minFrameTime = 20;
        MpSpeedupOpt = 0;
        miscConfigSaves = 0;
        MenuSettings.SaveConfig = [] { miscConfigSaves++; };
        ScreenInit(&owner_, nullptr, RunChildFrame, nullptr, nullptr, nullptr, 1);
        // No frame is run here, so each test calls Frame before it looks for a button.
        ASSERT_EQ(ScreenSetChild(&owner_, MiscOptionsNew(&owner_)), &MiscOptions);
    }
    void TearDown() override
    {
        DialogsReset();
        MenuSettings.SaveConfig = nullptr;
        MpSpeedupOpt = 0;
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
    }
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    // The row button of this frame that controls the target (its first word), with this type.
    static int FindTarget(const void* target, int type, intptr_t value2 = -1)
    {
        // A negative value2 matches any button. Flag rows need it, because the word they edit can
        // hold several flags and value2 carries the bit.
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].value == PtrWord(target) && Buttons[i].type == type &&
                (value2 < 0 || Buttons[i].value2 == value2))
                return i;
        return -1;
    }

    Screen owner_;
};

TEST(MiscFrameTime, FrameTimeStep_FollowsTheTableAboveTwentyAndSingleStepsBelow)
{
    struct Case {
        int from, direction, to;
    };
    const Case cases[] = {
        {20, 1, 19},   {20, 0, 22},  {45, 0, 100}, {45, 1, 83}, {10, 1, 10}, {19, 0, 20},
        {100, 0, 100}, {83, 0, 100}, {100, 1, 83}, {22, 1, 20}, {25, 0, 28}, {67, 1, 55},
    };
    // This test has no fixture to set the value again, so it puts the setting back itself.
    const int saved = Cfg.minFrameTime;
    for (const Case& c : cases) {
        Cfg.minFrameTime = c.from;
        FrameTimeStep(c.direction);
        EXPECT_EQ(Cfg.minFrameTime, c.to) << "from " << c.from << " direction " << c.direction;
    }
    Cfg.minFrameTime = saved;
}

TEST_F(MiscTabTest, HighResolutionSkins_RefusedHelpPageRestoresBothValues)
{
    Frame();
    const int car = FindTarget(&Cfg.autoGetSkins, BT_CYCLE);
    ASSERT_GE(car, 0);
    ClickTableButton(ActiveScreen, car);
    // The new value is stored at once, before the help page is answered, so a refusal has to undo
    // it.
    EXPECT_EQ(Cfg.autoGetSkins, 2);
    ASSERT_NE(MiscOptions.child, nullptr) << "the help page opens first";
    // 1 marks the car skins as waiting for the page; the helmet skins use 2.
    EXPECT_EQ(MiscOptions.SkinHelpPending, 1);

    ScreenClose(MiscOptions.child);
    // Closing the page without setting HelpAccepted counts as a refusal. The tab notices in its
    // next frame and goes back to 1.
    Frame();
    EXPECT_EQ(MiscOptions.child, nullptr);
    EXPECT_EQ(MiscOptions.SkinHelpPending, 0);
    EXPECT_EQ(Cfg.autoGetSkins, 1);
    EXPECT_EQ(Cfg.helmetSkins, 1);
}

TEST_F(MiscTabTest, HighResolutionSkins_AcceptedHelpPageKeepsTheChoice)
{
    Frame();
    ClickTableButton(ActiveScreen, FindTarget(&Cfg.helmetSkins, BT_CYCLE));
    ASSERT_NE(MiscOptions.child, nullptr);
    EXPECT_EQ(MiscOptions.SkinHelpPending, 2);
    // Set before the page closes, because the tab reads the answer in the frame that follows.
    HelpAccepted = 1;
    ScreenClose(MiscOptions.child);
    Frame();
    EXPECT_EQ(Cfg.helmetSkins, 2);
    // The kept earlier value moves on to the accepted 2 as well.
    EXPECT_EQ(MiscOptions.HelmetSkinsBefore, 2);
    EXPECT_EQ(Cfg.autoGetSkins, 1);
}

TEST_F(MiscTabTest, LoadTrackWhenStarting_ShowsYesWhileTheBitIsClear)
{
    Frame();
    const int row = FindTarget(&Cfg.editorOptions, BT_FLAG, 0x10);
    ASSERT_GE(row, 0);
    const char* const* texts = reinterpret_cast<const char* const*>(Buttons[row].text);
    // The first text belongs to the clear bit, so editorOptions 0 reads "[yes]", and the click
    // that sets 0x10 turns the row to "[no]".
    EXPECT_STREQ(texts[0], "[yes]");
    EXPECT_STREQ(texts[1], "[no]");
    ClickTableButton(ActiveScreen, row);
    EXPECT_EQ(Cfg.editorOptions, 0x10);
}

TEST_F(MiscTabTest, DrawDistanceRow_OnlyWithTheSpeedUpAndRowsBelowMoveUp)
{
    Frame();
    EXPECT_LT(FindTarget(&Cfg.mpDrawDist, BT_SLIDER), 0);
    const int lodOff = FindTarget(&Cfg.dynamicLod, BT_SLIDER);
    ASSERT_GE(lodOff, 0);
    // The height is copied because the next Frame rebuilds the table, and an added row can shift
    // the index, so the slider is looked up again.
    const float lodOffY = Buttons[lodOff].y1;

    MpSpeedupOpt = 1;
    Frame();
    EXPECT_GE(FindTarget(&Cfg.mpDrawDist, BT_SLIDER), 0);
    const int lodOn = FindTarget(&Cfg.dynamicLod, BT_SLIDER);
    ASSERT_GE(lodOn, 0);
    // y grows downwards: with the extra row shown, the slider lies 0.05 lower.
    EXPECT_NEAR(Buttons[lodOn].y1 - lodOffY, 0.05f, 1e-4f);
}

TEST_F(MiscTabTest, Close_SavesTheConfiguration)
{
    Frame();
    ScreenClose(&MiscOptions);
    // The owner lets go of the closed tab in this frame, so the child and the save count are
    // checked after it.
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(miscConfigSaves, 1);
}
