// A real race through the program's own start-up and frame loop on the offscreen renderer:
// the race test entry with three cars, watched from the follow camera, runs a few hundred
// steps past the green light, and the HUD pass drew from the live cars: the top row, the
// timing panel's rows, the gauges and the position list's buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/frame.h"
#include "app/programstart.h"
#include "core/session.h"
#include "core/settings.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "hud/results.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "render/frame.h"
#include "track/world.h"
#include "ui/buttons.h"
#include "ui/screen.h"

TEST_F(ProgramStart, ARealRaceDrawsTheHudFromTheCars)
{
    ASSERT_TRUE(Start("/race=2 /track=TG1 /racecars=3 /racespeed=8 /raceview=0 /raceai=1"));
    InterfaceFlags |= 0x1000;  // the position list
    bool running = false;
    for (int frame = 0; frame < 4000 && !running; ++frame) {
        RunFrame();
        const RaceRecord* race = CurrentRace;
        running = RaceScreen && race && TrackWorld && TrackWorld->StartLightState == 4 &&
                  race->StepCount > race->StartDelay * 100 + 600 && ClearModeTop() == 2;
    }
    ASSERT_TRUE(running) << "the race reached a few seconds past the green light";
    RunFrame();

    const Car* own = RaceScreen->OwnCar;
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(RaceScreen->ViewedCar, own);
    ASSERT_GE(CurrentRace->PositionCount, 2);

    EXPECT_EQ(TopRowActive, 1) << "the frame rate in the top row";
    EXPECT_NE(HudPassLast.topRow[0], 0);

    ASSERT_EQ(TimingPanelLast.shown, 1);
    ASSERT_GE(TimingPanelLast.rowCount, 1);
    EXPECT_STREQ(TimingPanelLast.rows[0].label, "time");
    EXPECT_STREQ(TimingPanelLast.lapCounter, "1/2");
    EXPECT_NE(TimingPanelLast.position[0], 0) << "the viewed car's place";
    EXPECT_GE(HudViewedPosition, 0);

    EXPECT_NE(HudPassLast.gaugesShown, 0) << "the follow camera shows the gauges";
    EXPECT_GT(Gauges[GAUGE_REVS].value, 0.0f) << "the engine turns";

    int rows = 0;
    for (int i = 0; i < ButtonCount; ++i)
        rows += Buttons[i].callback == SelectPositionCar;
    EXPECT_EQ(rows, CurrentRace->PositionCount) << "a clickable row per car in the order";
}

// The frame loop tells the race screen the window's size, focus and pointer every frame (the
// mouse cursor and the replay bar follow them), whichever screen started the race.
TEST_F(ProgramStart, TheRaceScreenSeesTheWindowAndThePointer)
{
    ASSERT_TRUE(Start("/race=1 /track=TG1 /racecars=1 /raceview=0"));
    for (int frame = 0; frame < 2000 && !RaceScreen; ++frame)
        RunFrame();
    ASSERT_NE(RaceScreen, nullptr);
    MousePixelX = ScreenWidth / 2;
    MousePixelY = ScreenHeight - 2;
    RunFrame();
    EXPECT_EQ(RaceWindow.Width, ScreenWidth);
    EXPECT_EQ(RaceWindow.Height, ScreenHeight);
    EXPECT_GT(RaceWindow.Width, 0);
    EXPECT_EQ(RaceWindow.MouseX, ScreenWidth / 2);
    EXPECT_EQ(RaceWindow.MouseY, ScreenHeight - 2);
    EXPECT_EQ(RaceWindow.Active, 1);
}
