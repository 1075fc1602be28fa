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

// Four whole wheels of radius 0.3 m on new tyres, the setup's toe neutral, arms 0.4 m and
// 0.3 m long.
bool WholeWheels(Car& car)
{
    if (!CarAllocWheels(car, 4))
        return false;
    for (int axle = 0; axle < 2; ++axle) {
        car.AxleDefs[axle].ArmLength1 = 0.4f;
        car.AxleDefs[axle].ArmLength2 = 0.3f;
        car.Setup.axles[axle].toe = 9;
    }
    for (int i = 0; i < 4; ++i) {
        WheelState& w = car.Wheels[i];
        for (uint8_t& b : w.WearDisplay)
            b = 7;
        w.WheelRadius = 0.3f;
        w.AxleIndex = i / 2;
    }
    return true;
}

// The wear score counts every part a knock bends: the strut, both arms (each up to a third of
// its length) and the toe beyond half a degree of the setup's, each term about 1 at the point
// where the part gives way. A car with a front wheel knocked 10 degrees out once scored 0,
// planned full speed and left the road at every corner.
TEST(AiWearScore, BentArmsAndToeSlowTheCarAndABrokenOneStopsIt)
{
    constexpr float kPi = 3.14159265f;
    struct Case {
        const char* what;
        float toe, arm1, arm2;  // rad on the front left wheel; shares of the arms' limits
        float factor;
        bool stop;
    };
    const Case cases[] = {
        {"straight and whole", 0.0f, 0.0f, 0.0f, 1.0f, false},
        {"toe within half a degree", kPi / 200.0f, 0.0f, 0.0f, 1.0f, false},
        {"toe knocked 10 degrees", kPi / 18.0f, 0.0f, 0.0f,
         1.0f - 0.25f * (kPi / 18.0f - kPi / 200.0f) / (kPi / 8.0f), false},
        {"lower arm bent half way", 0.0f, 0.5f, 0.0f, 0.875f, false},
        {"upper arm bent half way", 0.0f, 0.0f, 0.5f, 0.875f, false},
        {"toe and upper arm at their limits", -kPi / 8.0f, 0.0f, 1.0f,
         1.0f - 0.25f * (1.0f + (kPi / 8.0f - kPi / 200.0f) / (kPi / 8.0f)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Car& car = *d.car;
        ASSERT_TRUE(WholeWheels(car));
        WheelState& front = car.Wheels[2];
        front.ToeBend = c.toe;
        front.Arm1Bend = c.arm1 * 0.333f * 0.4f;
        front.Arm2Bend = c.arm2 * 0.333f * 0.3f;
        float factor = 0.0f;
        EXPECT_EQ(AiWearScore(*d.ai, &factor), c.stop);
        EXPECT_NEAR(factor, c.factor, 1e-4f);
    }
}

// Dirt picked up on grass or gravel takes its share of the tread's grip until it wears off:
// the line's speeds are planned for the dirtiest wheel, on top of the wear score. Planned for
// clean tyres, a car that had run wide spun at the next corners, again and again.
TEST(AiPlanGrip, TheDirtiestTreadAndTheWearScoreSetThePlannedGrip)
{
    struct Case {
        const char* what;
        int wheel;       // the dirty wheel, -1 none
        int segments;    // of its 16 tread segments, the first ones dirty
        float dirt;      // on each of them
        float arm1;      // share of wheel 2's lower arm limit bent
        float expected;  // AiPlanGrip
    };
    const Case cases[] = {
        {"clean and whole", -1, 0, 0.0f, 0.0f, 1.0f},
        {"one tread dirty all round", 0, 16, 0.08f, 0.0f, 0.92f},
        {"half of another tread at the most dirt", 3, 8, 0.16f, 0.0f, 0.92f},
        {"dirty and a bent arm", 1, 16, 0.04f, 0.5f, 0.96f * 0.875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Car& car = *d.car;
        ASSERT_TRUE(WholeWheels(car));
        car.Wheels[2].Arm1Bend = c.arm1 * 0.333f * 0.4f;
        for (int k = 0; c.wheel >= 0 && k < c.segments; ++k)
            car.Wheels[c.wheel].TreadSegments[k].Dirt = c.dirt;
        EXPECT_NEAR(AiPlanGrip(*d.ai), c.expected, 1e-5f);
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
