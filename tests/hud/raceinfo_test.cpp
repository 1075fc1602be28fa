// The race information's first-match order on a straight ring of 60 path nodes 2 m apart
// along +y, with a second car that may raise a yellow flag, and the HLVC line's event part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/session.h"
#include "core/settings.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/lesson.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "render/colour.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/smallentities.h"
#include "track/world.h"

// Checks which text RaceInfoText picks when several could show, and how the HLVC line names the
// best hot lap. SetUp builds a ring of path nodes, one track configuration and two cars on node
// 10, reached through the globals CurrentRace and TrackWorld. The first car is the viewed one; the
// second is there to raise a flag. Results are read back from RaceInfoLast. Pit and HUD state is
// cleared before and after each test, and TearDown clears the shared pointers before their targets
// go.
class RaceInfoScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        path.NodeCount = 60;
        path.Nodes = new PathNode[60];
        for (int i = 0; i < 60; ++i) {
            // Positions count 65536 to the metre, so node i lies at y = 2i metres: node 30 is at
            // 60 m.
            path.Nodes[i].Pos = {0, i * 2 * 65536, 0};
            path.Nodes[i].DirY = 1.0f;
        }
        world->TimingPath = &path;
        world->SelectedPath = &path;
        std::snprintf(config[0].Name, sizeof config[0].Name, "Hillside GP");
        world->Configs = config;
        world->ConfigCount = 1;
        world->Config = 1;
        TrackWorld = world.get();
        race->PlayerCount = 2;
        race->LapsCode = 5;
        race->StepCount = 20000;  // well past the session title
        race->CarsOk = 1;
        for (int i = 0; i < 2; ++i) {
            cars[i].Follower = NewPathFollower();
            cars[i].Follower->FollowPath = &path;
            cars[i].Follower->Node = 10;
            cars[i].Orient.m[1][1] = 1.0f;  // facing +y, along the path
            race->Slots[i].Car = &cars[i];
        }
        CurrentRace = race.get();
        SessionKind = SESSION_RACE;
        RaceHostFlags = 0;
        LessonState = 0;
        HudLevel = 1;
        HudPanelMode = 0;
        HudRace = HudRaceState{};
        ClearPitStates();
        ResetHudState();
    }
    void TearDown() override
    {
        ClearPitStates();
        for (int i = 0; i < 2; ++i) {
            race->Slots[i].Car = nullptr;
            DeletePathFollower(cars[i].Follower);
            cars[i].Follower = nullptr;
            CarRaceDetach(&cars[i]);
        }
        // Configs points at the fixture's own array, not at anything of the world's, so the world
        // gives it up before it is destroyed.
        world->Configs = nullptr;
        world->ConfigCount = 0;
        world->PitZoneCount = 0;
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        HudRace = HudRaceState{};
        ResetHudState();
    }

    Path path;
    ConfigRecord config[1];
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car cars[2];
};

namespace {

// Builds the speed text in whichever unit is set, so the expectations hold under both: 80 km/h
// stays as it is or becomes 49.7, rounded to 50 mph.
std::string Kmh(int kmh)
{
    char text[32];
    if (SpeedUnitKmh())
        std::snprintf(text, sizeof text, "%d km/h", kmh);
    else
        std::snprintf(text, sizeof text, "%d mph", int(std::lround(kmh * 0.6213889)));
    return text;
}

}  // namespace

TEST_F(RaceInfoScene, FirstMatchOrder)
{
    Car& car = cars[0];
    Car& other = cars[1];
    // The world gets a bare pointer to this local, which is why PitZoneCount goes back to 0 before
    // each case and again in TearDown.
    ZoneEntity pitZone;
    pitZone.PitSpeed = 80;
    // Stopped in the box since step 500 at the work item, with the penalty being served.
    auto inPit = [&](int phase, int item, int step, int penalty) {
        car.PitState = uint8_t(phase);
        car.PitHold = uint8_t(item);
        car.StepCount = step;
        // The stop's time is the whole seconds since this step, (StepCount - 500) / 100: step 1250
        // gives 7.5 and reads 7, step 900 reads 4.
        PitStateOf(&car)->StopStartStep = 500;
        RaceOf(car).PenaltyState = uint8_t(penalty);
    };
    // One row of the table: setUp changes the neutral state, and centre and small are the texts
    // then expected. With viewed false, RaceInfoText gets a null car.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string centre;
        std::string small;
        bool viewed = true;
    };
    const Case cases[] = {
        {"no car", [] {}, "no cars in race", "", false},
        {"warning with action", [] { HudRace.wrongWayWarning = 2; }, "WARNING : WRONG WAY - BAN",
         ""},
        {"warning without action",
         [&] {
             // A value of 2 adds the action BAN, while -1 shows the warning alone. The retired
             // flag is set as well and must lose to the warning.
             HudRace.wrongWayWarning = -1;
             HudRace.viewedRetired = 1;
         },
         "WARNING : WRONG WAY", ""},
        {"retired",
         [&] {
             HudRace.viewedRetired = 1;
             SetHintText("brake earlier");
         },
         "RETIRED", ""},
        {"hint", [&] { SetHintText("brake earlier"); }, "brake earlier", ""},
        {"yellow flag 30 nodes ahead",
         [&] {
             car.Speed = 30.0f;
             RaceOf(car).PathSpeedRef = 10.0f;
             // Node 40 is 30 nodes, or 60 m, ahead of the viewed car and still counts; the next
             // case goes one node further and must show nothing.
             other.Follower->Node = 40;
             PitStateOf(&other)->RaceFlags = 2;
         },
         "YELLOW FLAG", ""},
        {"no yellow flag 31 nodes ahead",
         [&] {
             car.Speed = 30.0f;
             RaceOf(car).PathSpeedRef = 10.0f;
             other.Follower->Node = 41;
             PitStateOf(&other)->RaceFlags = 2;
         },
         "", ""},
        {"cruise: no flags",
         [&] {
             RaceHostFlags = RACE_FLAG_CRUISE;
             PitStateOf(&car)->RaceFlags = 1;
         },
         "", ""},
        {"blue flag", [&] { PitStateOf(&car)->RaceFlags = 1; }, "BLUE FLAG", ""},
        {"remote car in its pit stop",
         [&] {
             car.IsRemote = 1;
             car.PitState = PIT_WORKING;
         },
         "PIT STOP", ""},
        {"pit work", [&] { inPit(PIT_WORKING, 5, 1250, 0); }, "PIT STOP : 7",
         "LEFT FRONT TYRE CHANGE"},
        {"drive-through served", [&] { inPit(PIT_DONE, 1, 800, PENALTY_DT_SERVE); },
         "PIT STOP [no work] : 3", ""},
        {"stop-go served, first ten seconds", [&] { inPit(PIT_DONE, 1, 900, PENALTY_SG_SERVE); },
         "PIT STOP [penalty] : 4", ""},
        {"stop finished", [&] { inPit(PIT_DONE, 17, 1500, 0); }, "PIT STOP [finished] : 10", ""},
        {"big status text",
         [&] {
             std::snprintf(RaceOf(car).StatusText, sizeof RaceOf(car).StatusText, "FINISHED");
             // 500 is over the wrong way limit of 200, so that text would show if the status text
             // did not come first.
             RaceOf(car).WrongWaySteps = 500;
         },
         "FINISHED", ""},
        {"wrong way", [&] { RaceOf(car).WrongWaySteps = 201; }, "WRONG WAY", ""},
        {"not yet wrong way", [&] { RaceOf(car).WrongWaySteps = 200; }, "", ""},
        {"penalty with reason",
         [&] {
             RaceOf(car).PenaltyState = 3;
             RaceOf(car).PenaltyReason = 4;
         },
         "STOP-GO PENALTY", "SPEEDING IN THE PIT LANE"},
        {"unknown reason not shown", [&] { RaceOf(car).PenaltyState = 6; },
         "45 SECOND TIME PENALTY", ""},
        {"penalty above 6 still ends the information",
         [&] {
             // State 7 has no centre text, but its reason still shows and the search ends there,
             // so the title that step 100 would bring up stays away.
             RaceOf(car).PenaltyState = 7;
             RaceOf(car).PenaltyReason = 2;
             race->StepCount = 100;  // the title would show next
         },
         "", "WRONG WAY"},
        {"session title",
         [&] {
             race->StepCount = 100;
             race->LapsCode = 0;
             race->SkillLevel = 4;
             world->Reversed = 1;
         },
         "Hillside GP [reversed] : practice (PRO)", ""},
        {"hot lapping title with wind",
         [&] {
             // Step 499 is the last on which the title shows; the next case finds it gone at 500.
             race->StepCount = 499;
             race->HotLapMode = 1;
             race->WindLevel = 1;
             // A strength of 5.0 reads 18 km/h, a factor of 3.6, or 11 mph.
             world->WindBaseStrength = 5.0f;
         },
         "Hillside GP : hot lapping",
         "wind speed " + std::string(SpeedUnitKmh() ? "18 km/h" : "11 mph")},
        {"title over after five seconds", [&] { race->StepCount = 500; }, "", ""},
        {"pit lane: facing right of the lane",
         [&] {
             car.PitState = PIT_IN_LANE;
             // The way the car faces is the matrix's second column, so clearing m[1][1] and
             // setting m[0][1] turns it from +y to +x. No pit zone is set, so no limit shows.
             car.Orient.m[1][1] = 0.0f;
             car.Orient.m[0][1] = 1.0f;  // facing +x
         },
         "\x9B", ""},
        {"pit lane: facing left, with the limit",
         [&] {
             car.PitState = PIT_IN_LANE;
             car.Orient.m[1][1] = 0.0f;
             car.Orient.m[0][1] = -1.0f;
             world->PitZones[0] = &pitZone;
             world->PitZoneCount = 1;
         },
         "\x8B", Kmh(80)},
        {"pit lane along the lane: only the limit",
         [&] {
             car.PitState = PIT_IN_LANE;
             world->PitZones[0] = &pitZone;
             world->PitZoneCount = 1;
         },
         "", Kmh(80)},
        {"pit lane, external camera",
         [&] {
             car.PitState = PIT_IN_LANE;
             car.Orient.m[1][1] = 0.0f;
             car.Orient.m[0][1] = 1.0f;
             // The car is turned as in the first pit lane case, where the arrow does show, so the
             // external camera is what hides it here.
             HudRace.externalCamera = 1;
         },
         "", ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a car driving along the lane with nothing to tell.
        car.Speed = 0.0f;
        car.IsRemote = 0;
        car.PitState = PIT_OUTSIDE;
        car.PitHold = 0;
        car.StepCount = 0;
        car.Orient = {};
        car.Orient.m[1][1] = 1.0f;
        ResetCarRace(car);
        ClearCarStatus(car);
        RaceOf(car).WrongWaySteps = 0;
        other.Follower->Node = 10;
        ClearPitStates();
        ResetHudState();
        HudRace = HudRaceState{};
        RaceHostFlags = 0;
        race->StepCount = 20000;
        race->LapsCode = 5;
        race->HotLapMode = 0;
        race->WindLevel = 0;
        race->SkillLevel = 0;
        world->Reversed = 0;
        world->PitZoneCount = 0;
        // This has to follow the resets above, or they would wipe out what the case sets; without
        // them, state from one case would carry over into the next.
        c.setUp();
        RaceInfoText(c.viewed ? &car : nullptr);
        EXPECT_EQ(std::string(RaceInfoLast.centre), c.centre) << c.name;
        EXPECT_EQ(std::string(RaceInfoLast.small), c.small) << c.name;
        // The red check is picked by the start of the case's name, so a warning case named
        // otherwise would skip it.
        if (!std::strncmp(c.name, "warning", 7)) {
            EXPECT_EQ(RaceInfoLast.centreColour, PackColour(255, 0, 0)) << c.name;
        }
        if (c.centre[0] == '\x9B' || c.centre[0] == '\x8B') {
            EXPECT_EQ(RaceInfoLast.centreCodePage, 0) << "the arrow is a code page 0 glyph";
        }
    }
}

TEST_F(RaceInfoScene, FlagTimersHoldTheTextForOneSecond)
{
    Car& car = cars[0];
    PitStateOf(&car)->RaceFlags = 1;
    RaceInfoText(&car);
    EXPECT_EQ(BlueFlagTimer, 100);
    PitStateOf(&car)->RaceFlags = 0;
    // The flag is already 0, so only the timer keeps the text up: 100 less 99 leaves 1 and it
    // still shows, and the hundredth step ends it.
    for (int i = 0; i < 99; ++i)
        HudFlagTimersStep();
    RaceInfoText(&car);
    EXPECT_STREQ(RaceInfoLast.centre, "BLUE FLAG") << "one step of the second left";
    HudFlagTimersStep();
    RaceInfoText(&car);
    EXPECT_STREQ(RaceInfoLast.centre, "");
}

TEST_F(RaceInfoScene, HlvcLineNamesTheBestHotLap)
{
    race->HlvcMode = 2;
    race->HlvcThisLap = HLVC_VALID;
    race->BestLap.Lap = 3;
    race->BestLap.Timings = 2;
    // With two timings the lap's time is taken from Times[1]: 8345 steps are 83.45 s.
    race->BestLap.Times[1] = 8345;  // 1:23.45
    TimingPanelRecord p;
    BuildTimingPanel(&cars[0], p);
    EXPECT_STREQ(p.hlvc, "HLVC : Lap-OK [1:23.45 lap 3] [modified]");
    // The lap number and time are still stored, but with no timings the event part is left out.
    race->BestLap.Timings = 0;
    BuildTimingPanel(&cars[0], p);
    EXPECT_STREQ(p.hlvc, "HLVC : Lap-OK [modified]") << "no event named";
}
