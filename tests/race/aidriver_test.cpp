// The AI driver's record and output stage: start delays drawn from the per-frame generator,
// pedals that move one at a time at 10 per second, steering at the car's rate, and the pit
// decisions at the last split.
#include "race/aidriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/messages.h"
#include "core/random.h"
#include "physics/car.h"
#include "physics/wheel.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldscope.h"
#include "zyndata/racingline_file.h"

namespace {

struct Driver {
    std::unique_ptr<Car> car = std::make_unique<Car>();
    AiDriver* ai = nullptr;

    explicit Driver(float dryMass = 1500.0f)
    {
        car->DryMass = dryMass;
        ai = CreateAiDriver(car.get(), 4);
    }
    ~Driver() { DestroyAiDriver(ai); }
};

float Word(uint16_t w)
{
    return float(w) / 65535.0f;
}

// The generator state whose next value is v (x -> 5x + 1 mod 65536; 52429 is 1/5).
int StateBefore(int v)
{
    return int((uint32_t(v - 1) * 52429u) & 0xFFFFu);
}

TEST(AiDriverReset, DelayKindsDrawOnlyFromTheFrameGenerator)
{
    struct Case {
        int kind;
        int next;  // the frame generator's next value
        int mode;
        int wait;
    };
    const Case cases[] = {
        {0, 1234, AI_MODE_WAIT, 0},      {1, 0, AI_MODE_DELAY, 100},
        {1, 65535, AI_MODE_DELAY, 3376}, {1, 20000, AI_MODE_DELAY, 1100},
        {2, 65535, AI_MODE_DELAY, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Driver d;
        FrameRandom = StateBefore(c.next);
        RaceRandom = 777;
        const int frameBefore = FrameRandom;
        AiDriverReset(*d.ai, c.kind);
        EXPECT_EQ(d.ai->Mode, c.mode);
        EXPECT_EQ(d.ai->WaitSteps, c.wait);
        EXPECT_EQ(RaceRandom, 777);  // the race's generator is never drawn
        EXPECT_EQ(FrameRandom != frameBefore, c.kind == 1);
        EXPECT_FLOAT_EQ(d.ai->LookAhead, 0.1f);
        EXPECT_EQ(d.car->CarInputs[CAR_INPUT_HGATE], 255);
    }
}

TEST(AiControls, ThrottleFallsBeforeTheBrakeRises)
{
    Driver d;
    AiDriverReset(*d.ai, 0);
    d.car->CarInputs[CAR_INPUT_THROTTLE] = uint16_t(std::lround(0.8 * 65535));
    d.ai->ThrottleTarget = 0.0f;
    d.ai->BrakeTarget = 1.0f;
    // step: throttle, brake after that step
    const float expected[][2] = {{0.7f, 0.0f}, {0.6f, 0.0f}, {0.5f, 0.0f}, {0.4f, 0.0f},
                                 {0.3f, 0.0f}, {0.2f, 0.0f}, {0.1f, 0.0f}, {0.0f, 0.1f},
                                 {0.0f, 0.2f}, {0.0f, 0.3f}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        AiControls(*d.ai, AI_STEP);
        EXPECT_NEAR(Word(d.car->CarInputs[CAR_INPUT_THROTTLE]), expected[i][0], 1e-4);
        EXPECT_NEAR(Word(d.car->CarInputs[CAR_INPUT_BRAKE]), expected[i][1], 1e-4);
    }
    // Pressed the other way round, the brake must be released before the throttle moves.
    d.ai->ThrottleTarget = 1.0f;
    d.ai->BrakeTarget = 0.0f;
    AiControls(*d.ai, AI_STEP);
    EXPECT_NEAR(Word(d.car->CarInputs[CAR_INPUT_BRAKE]), 0.2f, 1e-4);
    EXPECT_EQ(d.car->CarInputs[CAR_INPUT_THROTTLE], 0);
}

TEST(AiControls, FullLockTakesTheStepsTheSteerRateGives)
{
    struct Case {
        float mass;
        float rate;
        int steps;
    };
    // sqrt(1500 / mass) x 0.8 pi per second.
    const Case cases[] = {{1500.0f, 2.513f, 40}, {6000.0f, 1.2566f, 80}, {375.0f, 5.0265f, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        Driver d(c.mass);
        AiDriverReset(*d.ai, 0);
        EXPECT_NEAR(d.ai->SteerRate, c.rate, 1e-3);
        d.car->CarInputs[CAR_INPUT_STEER] = 32768;
        d.ai->SteerTarget = 1.0f;
        int steps = 0;
        while (d.car->CarInputs[CAR_INPUT_STEER] != 65535 && steps < 1000) {
            AiControls(*d.ai, AI_STEP);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        d.ai->SteerTarget = -1.0f;
        for (int i = 0; i < 2 * c.steps; ++i)
            AiControls(*d.ai, AI_STEP);
        EXPECT_EQ(d.car->CarInputs[CAR_INPUT_STEER], 1);  // full left
    }
}

TEST(AiStuck, ThreeSamplesWithinAnEighthOfAMetreAreStuck)
{
    Driver d;
    AiDriverReset(*d.ai, 0);
    const FxVector at = {FxFromFloat(100.0f), FxFromFloat(-50.0f), 0};
    EXPECT_FALSE(AiStuckCheck(*d.ai, at));
    EXPECT_FALSE(AiStuckCheck(*d.ai, at));
    EXPECT_FALSE(AiStuckCheck(*d.ai, at));
    FxVector near = at;
    near.x += 8000;
    EXPECT_TRUE(AiStuckCheck(*d.ai, near));
    // The samples start again after a stuck: the next sample is not stuck.
    EXPECT_FALSE(AiStuckCheck(*d.ai, near));
}

// A world of 100 nodes with the lap line at node 0 and the last of three splits at node 90;
// one pit box; a 10-lap race.
struct PitScene {
    WorldScope scope;
    RaceRecord* saved = CurrentRace;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Driver d;

    PitScene()
    {
        LayRingPath(scope.path, 100, 200.0f);
        scope.path.FinishNode = 0;
        scope.path.CheckpointNode[0] = 30;
        scope.path.CheckpointNode[1] = 60;
        scope.path.CheckpointNode[2] = 90;
        scope.world->CheckpointCount = 3;
        scope.world->PitObjectCount = 1;
        RaceRecordInit(*race, 0);
        race->LapsCode = 10;
        CurrentRace = race.get();
        SessionKind = SESSION_RACE;
        EXPECT_TRUE(CarAllocWheels(*d.car, 4));
        for (int i = 0; i < 4; ++i) {
            for (uint8_t& b : d.car->Wheels[i].WearDisplay)
                b = 7;
            d.car->Wheels[i].WheelRadius = 0.3f;
        }
        d.ai->Mode = AI_MODE_RACE;
        d.ai->HasPitLine = 1;
        d.ai->Line.Header.FuelPerLap = 1.0f;
    }
    ~PitScene()
    {
        scope.world->PitObjectCount = 0;
        CurrentRace = saved;
    }
};

TEST(AiPitDecision, LastLapFuelPenaltiesAndPunctures)
{
    struct Case {
        const char* what;
        int lapsDone;
        float fuel;  // litres at 1 litre a lap
        int penalty;
        bool puncture;
        int checkpoint;
        int plan;
    };
    const Case cases[] = {
        {"fuel for 1.05 laps, a tenth left", 3, 1.05f, 0, false, 3, AI_PIT_SERVICE},
        {"fuel for 1.2 laps", 3, 1.2f, 0, false, 3, AI_PIT_NONE},
        {"last lap, short of fuel", 9, 0.5f, 0, false, 3, AI_PIT_NONE},
        {"last lap, drive-through due", 9, 5.0f, 1, false, 3, AI_PIT_DRIVE_THROUGH},
        {"last lap, puncture", 9, 5.0f, 0, true, 3, AI_PIT_NONE},
        {"stop-go due", 3, 5.0f, 3, false, 3, AI_PIT_STOP_GO},
        {"puncture", 3, 5.0f, 0, true, 3, AI_PIT_SERVICE},
        {"not the last split", 3, 0.5f, 0, false, 2, AI_PIT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitScene s;
        Car& car = *s.d.car;
        car.LapsDone = uint16_t(c.lapsDone);
        car.Fuel = c.fuel;
        car.PenaltyState = uint8_t(c.penalty);
        car.Wheels[1].Punctured = c.puncture ? 1 : 0;
        AiPitDecision(*s.d.ai, c.checkpoint);
        EXPECT_EQ(s.d.ai->PitPlan, c.plan);
        if (c.plan == AI_PIT_SERVICE) {
            EXPECT_EQ(s.d.ai->PitLap, c.lapsDone + 1);
        }
    }
}

TEST(AiPitDecision, APunctureAlwaysStopsAndAtLeastHalvesTheSpeed)
{
    PitScene s;
    float factor = 1.0f;
    EXPECT_FALSE(AiWearScore(*s.d.ai, &factor));
    EXPECT_FLOAT_EQ(factor, 1.0f);
    s.d.car->Wheels[2].Punctured = 1;
    EXPECT_TRUE(AiWearScore(*s.d.ai, &factor));
    EXPECT_LE(factor, 0.5f);
}

TEST(AiPitBox, AStopGoWaitsMoreThanAThousandStepsAtRest)
{
    PitScene s;
    Car& car = *s.d.car;
    AiDriver& ai = *s.d.ai;
    ai.PitPlan = AI_PIT_STOP_GO;
    ai.PitStage = 4;
    car.StepCount = 5000;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 4);  // still rolling
    EXPECT_EQ(ai.ThrottleTarget, 0.0f);
    EXPECT_GT(ai.BrakeTarget, 0.0f);
    car.Stopped = 1;
    car.PitHold = 1;
    car.StopStep = 5000;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 5);
    for (int step : {5001, 5500, 6000}) {
        car.StepCount = step;
        AiPitBoxStep(ai);
        EXPECT_EQ(ai.PitStage, 5) << step;
    }
    car.StepCount = 6001;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 6);
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitPlan, AI_PIT_DRIVE_THROUGH);  // leaves as a drive-through

    // A service stop leaves once the crew lets go.
    ai.PitPlan = AI_PIT_SERVICE;
    ai.PitStage = 5;
    car.PitHold = 1;
    car.StepCount = 5001;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 5);
    car.PitHold = 0;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 6);
}

// A line file that loads but no longer fits the road is set aside as ".bad", never deleted;
// a missing file is reported and nothing is made.
TEST(AiLoadPathInfo, ALineThatFailsToBuildIsRenamedNotDeleted)
{
    ScopedWorkDir work;
    std::filesystem::create_directories("data/knw");
    WorldScope scope;
    // Limits of 1.5 m leave no room for the car's half width and the margin.
    LayRingPath(scope.path, 60, 100.0f);
    for (int i = 0; i < 60; ++i) {
        scope.path.Nodes[i].Left = scope.path.Nodes[i].SmoothLeft = -1.5f;
        scope.path.Nodes[i].Right = scope.path.Nodes[i].SmoothRight = 1.5f;
    }
    std::memcpy(scope.world->VenueCode, "XX", 3);
    Driver d;
    d.car->HalfWidth = 0.9f;
    std::memcpy(d.car->ShortName, "ABC", 4);
    AiDriverReset(*d.ai, 0);

    ClearMessages();
    EXPECT_FALSE(AiLoadPathInfo(*d.ai));
    ASSERT_GE(MessageLineCount(), 1);
    const std::string said = MessageLineText(MessageLineCount() - 1);
    EXPECT_NE(said.find("Could not load AI path info"), std::string::npos) << said;
    EXPECT_NE(said.find("data/knw/XX1_ABC.knw"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists("data/knw/XX1_ABC.knw.bad"));

    std::vector<PathCurve> curves;
    for (int s = 0; s < 60; s += 10) {
        PathCurve c;
        c.StartNode = s;
        c.EndNode = (s + 10) % 60;
        curves.push_back(c);
    }
    std::string error;
    ASSERT_TRUE(WriteRacingLineFile("data/knw/XX1_ABC.knw", AiLineHeader{}, 60, curves, &error));
    ClearMessages();
    EXPECT_FALSE(AiLoadPathInfo(*d.ai));
    EXPECT_TRUE(d.ai->Line.Nodes.empty());
    EXPECT_FALSE(std::filesystem::exists("data/knw/XX1_ABC.knw"));
    EXPECT_TRUE(std::filesystem::exists("data/knw/XX1_ABC.knw.bad"));
    ASSERT_GE(MessageLineCount(), 2);
    EXPECT_STREQ(MessageLineText(0), "AI path info must be regenerated");
    ClearMessages();

    // The driver's step stops the car when it has no line.
    d.car->Pos = scope.path.Nodes[5].Pos;
    AiDriverUpdate(*d.ai, AI_STEP, false);
    EXPECT_EQ(d.ai->Mode, AI_MODE_STOPPED);
    ClearMessages();
}

}  // namespace
