// The frame loop's timing on a manual clock: game time from real time and GameSpeed with the
// carry, the clock trim, the fast-forward guard, the minimum frame time and its sleeps, the
// random generator, and a loop that ends when the screen returns none.
#include <gtest/gtest.h>

#include <vector>

#include "app/cmdline.h"
#include "app/config.h"
#include "app/frame.h"
#include "app/window.h"
#include "extif/zorud.h"
#include "platform/os/clock.h"
#include "race/session.h"
#include "ui/screen.h"

namespace {

class FrameTiming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigDefaults();
        StartMode = START_NORMAL;
        DedicatedLevel = 0;
        GameMode = GAME_MODE_NONE;
        GameSpeed = 1.0f;
        ClockTrim = 0;
        LastTrimQuotient = 0;
        ZoRudTimeStopped = 0;
        MenuMinFrameMs = 25;
        FillClockTrimPeriods();
        clock_.nowMs = 100000;
        FrameTimingStart();
    }
    void TearDown() override { GameSpeed = 1.0f; }

    // One frame of realMs milliseconds: the game milliseconds it adds.
    int32_t Frame(uint32_t realMs)
    {
        clock_.nowMs += realMs;
        FrameTimeNow = clock_.nowMs;
        FrameRealMs = int32_t(FrameTimeNow - FramePrevTime);
        FramePrevTime = FrameTimeNow;
        FrameAdvanceGameTime();
        return FrameGameMs;
    }

    ManualClock clock_;
    ManualClockScope scope_{&clock_};
};

TEST_F(FrameTiming, QuarterSpeed_CarriesTheFraction)
{
    GameSpeed = 0.25f;
    std::vector<int32_t> got;
    for (int i = 0; i < 6; i++)
        got.push_back(Frame(10));
    EXPECT_EQ(got, (std::vector<int32_t>{2, 3, 2, 3, 2, 3}));
    EXPECT_EQ(GameTimeMs, 15u);
}

TEST_F(FrameTiming, NormalSpeed_AddsRealTime)
{
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Frame(10), 10);
    EXPECT_EQ(GameTimeMs, 30u);
}

TEST_F(FrameTiming, ClockTrim_AddsOrRemovesSingleMilliseconds)
{
    EXPECT_EQ(ClockTrimPeriods[16], 312) << "5000 / 16 = 312.5 rounds to even";
    EXPECT_EQ(ClockTrimPeriods[5], 1000);
    EXPECT_EQ(ClockTrimPeriods[50], 100);

    // Trim 5: one extra ms whenever the clock crosses a multiple of 1000 ms.
    ClockTrim = 5;
    LastTrimQuotient = clock_.nowMs / 1000;
    int extra = 0;
    for (int i = 0; i < 500; i++)  // 5000 ms in 10 ms frames
        extra += Frame(10) - 10;
    EXPECT_EQ(extra, 5);

    // Trim -50: one ms less every 100 ms.
    ClockTrim = -50;
    LastTrimQuotient = clock_.nowMs / 100;
    extra = 0;
    for (int i = 0; i < 100; i++)  // 1000 ms
        extra += Frame(10) - 10;
    EXPECT_EQ(extra, -10);
}

TEST_F(FrameTiming, SlowFrameInFastForward_ResetsSpeedFirst)
{
    GameSpeed = 2.0f;
    EXPECT_EQ(Frame(2500), 2500);
    EXPECT_EQ(GameSpeed, 1.0f);
    GameSpeed = 2.0f;
    EXPECT_EQ(Frame(2000), 4000) << "2000 ms is not beyond the limit";
}

TEST_F(FrameTiming, GameTime_NeverRunsBackwardsAndStopsWithZoRud)
{
    ClockTrim = -50;
    GameSpeed = 0.0f;
    LastTrimQuotient = 0;
    EXPECT_EQ(Frame(10), 0) << "a negative trimmed frame is clamped";
    ZoRudTimeStopped = 1;
    GameSpeed = 1.0f;
    ClockTrim = 0;
    EXPECT_EQ(Frame(10), 0);
    ZoRudTimeStopped = 0;
}

TEST_F(FrameTiming, ReplayCheck_FeedsOneSecondPerFrame)
{
    StartMode = START_REPLAY_CHECK;
    EXPECT_EQ(Frame(3), 1000);
}

TEST_F(FrameTiming, MinimumFrameTime_SleepsTheRest)
{
    struct Case {
        int limitFps, dedicated, minFrame, minSleep, gameMode;
        uint32_t workMs;
        int32_t expectedFrameMs;
    } cases[] = {
        {1, 0, 10, 1, GAME_MODE_NONE, 3, 25},  // menus: at least 25 ms
        {0, 0, 10, 1, GAME_MODE_NONE, 3, 25},
        {1, 0, 10, 1, GAME_MODE_NONE, 40, 41},  // a long frame still sleeps Min Sleep
        {1, 0, 10, 5, GAME_MODE_NONE, 40, 45},
    };
    for (const Case& c : cases) {
        Cfg.gameLimitFps = c.limitFps;
        DedicatedLevel = c.dedicated;
        Cfg.minFrameTime = c.minFrame;
        Cfg.minSleep = c.minSleep;
        GameMode = c.gameMode;
        FramePrevTime = clock_.nowMs;
        clock_.nowMs += c.workMs;
        FrameMeasureTime();
        EXPECT_EQ(FrameRealMs, c.expectedFrameMs) << "work " << c.workMs << " sleep " << c.minSleep;
    }
    // Pings measured in a menu lower the minimum to 10 ms.
    MenuMinFrameMs = 10;
    Cfg.gameLimitFps = 0;
    EXPECT_EQ(FrameMinimumMs(), 10);
    DedicatedLevel = 3;
    Cfg.minFrameTime = 40;
    EXPECT_EQ(FrameMinimumMs(), 40) << "a dedicated host keeps its minimum";
}

TEST(FrameRandomGenerator, FollowsFiveXPlusOne)
{
    int x = 0;
    std::vector<int> got;
    for (int i = 0; i < 4; i++)
        got.push_back(NextRandom(&x));
    EXPECT_EQ(got, (std::vector<int>{1, 6, 31, 156}));
    x = 65535;
    EXPECT_EQ(NextRandom(&x), (65535 * 5 + 1) % 65536);
}

int framesRun = 0;
Screen* CountThenEnd(Screen* self)
{
    return ++framesRun < 3 ? self : nullptr;
}

TEST(FrameLoop, EndsWhenTheScreenReturnsNone)
{
    ManualClock clock;
    ManualClockScope scope(&clock);
    ConfigDefaults();
    GraphicsWanted = 0;  // nothing drawn
    MenuMinFrameMs = 25;
    GameMode = GAME_MODE_NONE;
    DedicatedLevel = 0;
    LeaveMainLoop = 0;
    Screen s;
    s.update = CountThenEnd;
    CurrentScreen = &s;
    FrameTimingStart();
    FrameRandom = 0;
    WindowedRequest = 1;
    FullScreenModeRequest = 3;
    RunFrameLoop();
    EXPECT_EQ(framesRun, 3);
    EXPECT_EQ(LeaveMainLoop, 1);
    EXPECT_EQ(CurrentScreen, nullptr);
    EXPECT_EQ(FrameRandom, 31) << "advanced once per frame";
    EXPECT_EQ(GameTimeMs, 75u) << "three menu frames of 25 ms";
    EXPECT_EQ(WindowedRequest, 0);
    EXPECT_EQ(FullScreenModeRequest, -1);
    EXPECT_EQ(NoDrawFrame, 1);
    LeaveMainLoop = 0;
    GraphicsWanted = 1;
}

}  // namespace
