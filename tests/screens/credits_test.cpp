// The credits driven frame by frame over an owner screen: the scroll position against real
// time with Ctrl and Shift, the table line and fades of each row, and the keys and click that
// end them and the game mode they leave behind.
#include <gtest/gtest.h>

#include "core/gametime.h"
#include "core/session.h"
#include "platform/window/window.h"
#include "race/session.h"
#include "screens/credits.h"
#include "ui/clickfixture.h"
#include "ui/screen.h"

class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        CtrlState = ShiftState = 0;
        GameMode = GAME_MODE_NONE;
        ScreenInit(&owner_, nullptr, RunChildFrame, nullptr, nullptr, nullptr, 1);
        ASSERT_EQ(ScreenSetChild(&owner_, OpenCredits(&owner_)), &CreditsScreen);
        ASSERT_EQ(ActiveScreen, &CreditsScreen);
    }
    void TearDown() override
    {
        CtrlState = ShiftState = 0;
        FrameRealMs = 0;
        GameMode = GAME_MODE_NONE;
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
    }
    // One frame of ms real milliseconds.
    void Frame(int ms)
    {
        FrameRealMs = ms;
        ButtonsReset();
        owner_.update(&owner_);
    }

    Screen owner_;
};

// The text starts 20 lines below the top row and moves 1.5 lines a second; Ctrl holds it,
// Shift moves it six times as fast, and after 55 lines the table starts again.
TEST_F(CreditsTest, ScrollPositionFollowsRealTime)
{
    EXPECT_EQ(GameMode, GAME_MODE_CREDITS);
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, -20.0f) << "the first frame only places the text";
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, -18.5f);
    CtrlState = 1;
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, -18.5f);
    ShiftState = 1;
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, -18.5f) << "Ctrl wins over Shift";
    CtrlState = 0;
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, -9.5f);
    ShiftState = 0;
    CreditsScreen.ScrollPos = 54.0f;
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, 0.5f);
    NoDrawFrame = 1;
    Frame(1000);
    EXPECT_FLOAT_EQ(CreditsScreen.ScrollPos, 0.5f) << "nothing moves while nothing is drawn";
}

// Rows show the lines from the integer part of the position on, wrapping from 54 to 0, and
// nothing for lines before the first.
TEST_F(CreditsTest, RowsShowTableLines)
{
    struct Case {
        float pos;
        int row, line;
    } cases[] = {
        {-20.0f, 0, -1}, {-20.0f, 19, -1}, {-20.0f, 20, 0}, {-20.0f, 21, 1},
        {-0.5f, 0, -1},  {-0.5f, 1, 0},    {0.0f, 0, 0},    {3.7f, 2, 5},
        {40.2f, 14, 54}, {40.2f, 15, 0},   {54.9f, 21, 20}, {0.0f, 22, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreditsRowLine(c.pos, c.row), c.line) << "pos " << c.pos << " row " << c.row;
}

// The two top rows fade out and the two bottom rows fade in with the fraction; the others are
// opaque at both edges.
TEST_F(CreditsTest, EdgeRowsFade)
{
    struct Case {
        int row;
        float f;
        uint32_t top, bottom;
    } cases[] = {
        {0, 0.0f, 0, 255},  {0, 0.25f, 0, 191},  {0, 1.0f, 0, 0},      {1, 0.25f, 191, 255},
        {1, 1.0f, 0, 255},  {2, 0.5f, 255, 255}, {19, 0.5f, 255, 255}, {20, 0.25f, 255, 64},
        {20, 0.0f, 255, 0}, {21, 0.25f, 64, 0},  {21, 1.0f, 255, 0},   {21, 1.5f, 255, 0},
    };
    for (const Case& c : cases) {
        uint32_t top = 9, bottom = 9;
        CreditsRowOpacity(c.row, c.f, &top, &bottom);
        EXPECT_EQ(top, c.top) << "row " << c.row << " f " << c.f;
        EXPECT_EQ(bottom, c.bottom) << "row " << c.row << " f " << c.f;
    }
}

// Enter, Esc, space, Q and X end the credits (other keys do not); the next frame frees them
// and sets the game mode back to no session.
TEST_F(CreditsTest, KeysEndTheCredits)
{
    for (int code : {int(KEY_RETURN), int(KEY_ESCAPE), int(KEY_SPACE), int('Q'), int('X')}) {
        SetUp();
        Frame(10);
        CreditsScreen.onKey(&CreditsScreen, 'A');
        Frame(10);
        ASSERT_EQ(owner_.child, &CreditsScreen);
        CreditsScreen.onKey(&CreditsScreen, code);
        EXPECT_EQ(ActiveScreen, &owner_) << "key " << code;
        EXPECT_EQ(GameMode, GAME_MODE_CREDITS);
        Frame(10);
        EXPECT_EQ(owner_.child, nullptr) << "key " << code;
        EXPECT_EQ(GameMode, GAME_MODE_NONE);
    }
}

// A click anywhere ends them; a move without a press does not. As the root screen, the end
// returns none, which ends the program.
TEST_F(CreditsTest, ClickEndsTheProgram)
{
    Screen* root = OpenCredits(nullptr);
    FrameRealMs = 10;
    ASSERT_EQ(root->update(root), root);
    MouseState move{};
    move.dx = 5;
    EXPECT_EQ(root->onMouse(root, move), 0);
    EXPECT_EQ(root->update(root), root);
    MouseState press{};
    press.buttonDown = 2;
    EXPECT_EQ(root->onMouse(root, press), 1);
    EXPECT_EQ(root->update(root), nullptr);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
}

// A quit request closes them like a key.
TEST_F(CreditsTest, QuitRequestEndsThem)
{
    Frame(10);
    QuitRequested = 1;
    Frame(10);
    Frame(10);
    QuitRequested = 0;
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
}
