// The replay bar: its buttons, the marker that follows the replay's step, a replay of zero
// length, drags of the position bar that seek or are cancelled, and a menu over the race.
#include "hud/replaybar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hud/hud.h"
#include "race/racerecord.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// Tests the replay bar with two hooks in place of a replay: BarFakeRange hands out the start and
// length set here, and BarFakeSeek notes each request in barSeeks. A test sets the step or the
// mouse, draws the bar or feeds it mouse states, then looks buttons up in the shared table by
// value or colour. Buttons pile up there until ButtonsReset, and a drag lasts from call to call,
// so the fixture releases it before and after each test.
int32_t barFakeStart = 0, barFakeLength = 0;
std::vector<std::pair<int, int>> barSeeks;

int BarFakeRange(int32_t* start, int32_t* length)
{
    *start = barFakeStart;
    *length = barFakeLength;
    return 1;
}
int BarFakeSeek(int target, int pause)
{
    barSeeks.push_back({target, pause});
    return 0;
}
int BarNoAction(Screen*, intptr_t, intptr_t)
{
    return 0;
}

// The result points into the shared table, so it describes this drawing only until the table is
// reset and filled again.
const Button* BarButtonOfValue(int value)
{
    for (int i = 0; i < ButtonCount; ++i)
        if (Buttons[i].type == BT_PUSH && Buttons[i].value == value)
            return &Buttons[i];
    return nullptr;
}

// The x of the position marker (the first coloured box in Big Text).
float MarkerX(const UiColour* colour)
{
    for (int i = 0; i < ButtonCount; ++i)
        if (Buttons[i].type == BT_COLOURED && Buttons[i].colour == colour)
            return (Buttons[i].x1 + Buttons[i].x2) * 0.5f;
    // This is far outside the bar's range of -0.8 to 0.8, so a missing marker fails the position
    // checks.
    return -9.0f;
}

// held is a bit mask, 1 for left and 2 for right, so 3 means both; down is the button pressed just
// now, 1 or 2.
MouseState BarMouse(int down, int held)
{
    MouseState m{};
    m.buttonDown = down;
    m.leftHeld = held & 1;
    m.rightHeld = held >> 1 & 1;
    return m;
}

class ReplayBarHud : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        race = std::make_unique<RaceRecord>();
        CurrentRace = race.get();
        HudRace = HudRaceState{};
        HudRaceHooks = HudRaceHookTable{};
        HudRaceHooks.replayRange = BarFakeRange;
        HudRaceHooks.replaySeek = BarFakeSeek;
        HudRightEdge = 1.0f;
        HudLevel = 1;
        barFakeStart = 100;
        barFakeLength = 1000;
        barSeeks.clear();
        ReplayBarRelease();
        screen.open = 1;
    }
    void TearDown() override
    {
        CurrentRace = nullptr;
        HudRaceHooks = HudRaceHookTable{};
        ReplayBarRelease();
    }
    std::unique_ptr<RaceRecord> race;
    Screen screen;
};

TEST_F(ReplayBarHud, MarkerFollowsTheStepAndTimeShowsThePosition)
{
    // The bar runs from -0.8 to 0.8; the marker stays 0.01 inside its ends.
    const struct {
        // The marker's x is -0.8 + 1.6 * (step - 100) / 1000, kept 0.01 inside the ends: step 850
        // is 0.75 of the way and gives 0.4, while step 5000 stays at 0.79.
        int step;
        float x;
    } cases[] = {{100, -0.79f}, {600, 0.0f}, {850, 0.4f}, {1100, 0.79f}, {5000, 0.79f}};
    for (const auto& c : cases) {
        // MarkerX returns the first match, so the marker drawn on the previous turn has to go
        // first.
        ButtonsReset();
        race->StepCount = c.step;
        DrawReplayBar(&screen, BarNoAction);
        EXPECT_NEAR(MarkerX(&UiBigText), c.x, 1e-5f) << c.step;
        EXPECT_EQ(ReplayBarShown, 1);
    }
    // 600 - 100 steps: 5 s, in the digital digits (+112 per character).
    ButtonsReset();
    race->StepCount = 600;
    DrawReplayBar(&screen, BarNoAction);
    char plain[REPLAY_TIME_TEXT_SIZE];
    int n = 0;
    for (const char* p = ReplayTimeText; *p; ++p)
        plain[n++] = char(uint8_t(*p) - 112);
    plain[n] = 0;
    EXPECT_STREQ(plain, "0:05.00");
    const Button* time = BarButtonOfValue(3);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->codePage, 10);
    EXPECT_FLOAT_EQ(time->x2, 1.0f);
}

TEST_F(ReplayBarHud, ZeroLengthShowsOnlyTheLeftButtons)
{
    barFakeLength = 0;
    DrawReplayBar(&screen, BarNoAction);
    ASSERT_EQ(ButtonCount, 4);
    const int values[4] = {1, 4, 5, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Buttons[i].value, values[i]);
        // Each button starts 0.05 after the one before, so the four begin at -1.0, -0.95, -0.9 and
        // -0.85.
        EXPECT_NEAR(Buttons[i].x1, -1.0f + 0.05f * float(i), 1e-6f);
    }
    // Nothing at all without a race, or with the display off.
    ButtonsReset();
    HudLevel = 2;
    DrawReplayBar(&screen, BarNoAction);
    EXPECT_EQ(ButtonCount, 0);
    HudLevel = 1;
}

TEST_F(ReplayBarHud, DragsSeekToTheEndsAndARightClickCancels)
{
    HudRace.replayPaused = 1;
    // Outside the bar: no drag.
    MouseX = 0.9f;
    MouseY = 0.97f;
    EXPECT_EQ(ReplayBarHit(BarMouse(1, 1)), 0);
    // The target is 100 + 1000 * (x + 0.8) / 1.6, so 0.0 gives 600; an x beyond the bar is held to
    // its ends, so -1.0 still gives 100.
    const struct {
        float releaseX;
        int target;
    } cases[] = {{-0.8f, 100}, {-1.0f, 100}, {0.8f, 1100}, {1.0f, 1100}, {0.0f, 600}};
    for (const auto& c : cases) {
        barSeeks.clear();
        MouseX = 0.0f;
        MouseY = 0.97f;
        ASSERT_EQ(ReplayBarHit(BarMouse(1, 1)), 1);
        EXPECT_EQ(ReplayBarDragging, 1);
        MouseX = c.releaseX;
        ReplayBarSeek(BarMouse(0, 1));  // still held: nothing
        EXPECT_TRUE(barSeeks.empty());
        ReplayBarSeek(BarMouse(0, 0));
        ASSERT_EQ(barSeeks.size(), 1u);
        EXPECT_EQ(barSeeks[0].first, c.target) << c.releaseX;
        EXPECT_EQ(barSeeks[0].second, 1);
        EXPECT_EQ(ReplayBarDragging, 0);
    }
    // While dragging the target has its own marker; a right press cancels without seeking.
    barSeeks.clear();
    MouseX = 0.0f;
    ASSERT_EQ(ReplayBarHit(BarMouse(1, 1)), 1);
    MouseX = 0.4f;
    DrawReplayBar(&screen, BarNoAction);
    EXPECT_NEAR(MarkerX(&UiButtonAlt), 0.4f, 1e-5f);
    // The right button goes down while the left is still held, which ends the drag and drops the
    // target at 0.4.
    ReplayBarSeek(BarMouse(2, 3));
    EXPECT_EQ(ReplayBarDragging, 0);
    EXPECT_TRUE(barSeeks.empty());
}

TEST_F(ReplayBarHud, MenuOverTheRaceGreysTheViewAndCarButtons)
{
    Screen menu;
    screen.child = &menu;
    DrawReplayBar(&screen, BarNoAction);
    for (int value : {4, 5}) {
        const Button* b = BarButtonOfValue(value);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->owner, nullptr);
        EXPECT_EQ(b->colour, &UiTextUnavailable);
    }
    for (int value : {0, 1, 2, 3}) {
        const Button* b = BarButtonOfValue(value);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->owner, &screen);
        EXPECT_NE(b->callback, nullptr);
    }
    // Paused: play glyph; playing: pause glyphs.
    EXPECT_STREQ(reinterpret_cast<const char*>(BarButtonOfValue(1)->text), "\xAF\xAF");
    ButtonsReset();
    HudRace.replayPaused = 1;
    DrawReplayBar(&screen, BarNoAction);
    EXPECT_STREQ(reinterpret_cast<const char*>(BarButtonOfValue(1)->text), "\xB7");
    // menu is a local and screen, a fixture member, outlives it, so the link is cut before menu
    // goes.
    screen.child = nullptr;
}

}  // namespace
