// The AI's gear requests pass through the race's gear buttons, which act on a press: a driver
// that reverses out of trouble needs two presses the same way (first to neutral, neutral to
// reverse) and two back. Each must reach its gear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/venuefolder.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "race/aidriver.h"
#include "race/gearshift.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/democar.h"
#include "zyndata/racingline_file.h"

namespace {

class AiGears : public VenueFolderTest {};

TEST_F(AiGears, ReverseAndBackTakeTwoPressesEachAndBothAreMade)
{
    const int venue = TrackIndex("Kestle Park");
    ASSERT_GE(venue, 0);
    BuildResponseCurves();
    static World world;
    WorldInit(world);
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0));
    static Car car;
    ASSERT_TRUE(BuildDemoCarAtStart(car));
    ASSERT_NE(world.SelectedPath, nullptr);
    {
        AiPath made;
        std::string error, track, file;
        ASSERT_TRUE(MakeRacingLine(*world.SelectedPath, car, made, &error)) << error;
        ASSERT_TRUE(AiTrackCode(track, TrackTable[venue].code, 1, 0));
        ASSERT_TRUE(AiPathFileName(file, track.c_str(), car.ShortName));
        std::filesystem::create_directories("data/knw");
        ASSERT_TRUE(WriteRacingLineFile(file.c_str(), made.Header, world.SelectedPath->NodeCount,
                                        made.Curves, &error));
        AiPathFree(made);
    }
    car.AutoClutch = 1;
    car.StopCheckCount = 100;
    PhysList list;
    StartDemoRun(car, list);
    car.AutoGears = 0;
    AiDriver* ai = CreateAiDriver(&car, 4);
    AiDriverReset(*ai, 2);
    auto step = [&] {
        AiDriverUpdate(*ai, AI_STEP, false);
        GearButtons(&car);
        PhysWorldStep(list, 1);
    };
    // Away from the grid and racing in a forward gear.
    for (int i = 0; i < 400; ++i)
        step();
    EXPECT_EQ(ai->Mode, AI_MODE_RACE);
    EXPECT_GE(car.Gear, 2);
    struct Phase {
        const char* what;
        int mode;      // the driver's mode to start from
        int wantGear;  // reached within the steps
    };
    const Phase phases[] = {
        {"into reverse", AI_MODE_RECOVER, GEAR_REVERSE},
        {"back to a forward gear", AI_MODE_RACE, 2},
    };
    for (const Phase& p : phases) {
        if (p.mode == AI_MODE_RECOVER)
            AiToRecover(*ai);
        else
            AiToRace(*ai);
        bool reached = false;
        for (int i = 0; i < 300 && !reached; ++i) {
            // Hold the mode: the recover mode would end itself once turned.
            if (ai->Mode != p.mode)
                AiSetMode(*ai, p.mode);
            step();
            reached = p.wantGear == GEAR_REVERSE ? car.Gear == GEAR_REVERSE : car.Gear >= 2;
        }
        EXPECT_TRUE(reached) << p.what << ": gear " << int(car.Gear);
    }
    DestroyAiDriver(ai);
    PhysListClearCurrent();
    WorldFree(world);
    ClearMessages();
}

}  // namespace
