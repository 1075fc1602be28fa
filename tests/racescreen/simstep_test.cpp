// The simulation step: its order, the single-player replay's records, the replay's end, the
// stopped session, and the look direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/gametime.h"
#include "core/session.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "physics/physworld.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/simstep.h"
#include "replay/sprrecord.h"

namespace {

// One captured call of the replay writers. A check has slot -1 and an empty record, a controls
// entry has checksum 0, so `what` tells which fields count.
struct Written {
    std::string what;  // "controls" or "check"
    int32_t step;
    int slot;
    std::vector<uint8_t> record;
    uint32_t checksum;
};
std::vector<Written> written;
// Only WriteControls and a test's own drivers hook append here, so the list shows which of the two
// ran first; checks are left out.
std::vector<std::string> order;
int32_t replayEndStep = -1;
int playCalls = 0;

void WriteControls(int slot, const uint8_t* record, int length)
{
    order.push_back("controls");
    // The step is read while SimStep is still at work, before it raises the count, so what the
    // first step of a race writes is logged under step 0.
    written.push_back({"controls", CurrentRace->StepCount, slot,
                       std::vector<uint8_t>(record, record + length), 0});
}

void WriteCheck(uint32_t checksum)
{
    written.push_back({"check", CurrentRace->StepCount, -1, {}, checksum});
}

int PlayFrame(int32_t step, int)
{
    ++playCalls;
    return step == replayEndStep ? 1 : 0;
}

// A race of two cars (not stepped: the physics list is empty) and a running race screen.
class SimStepTest : public ::testing::Test {
protected:
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car cars[2];
    RaceScreenRec screen;
    PhysList list;

    void SetUp() override
    {
        written.clear();
        order.clear();
        playCalls = 0;
        replayEndStep = -1;
        SimReplay = {WriteControls, WriteCheck, PlayFrame};
        BundleReset();
        GameTimeMs = 0;
        GameMode = GAME_MODE_LIVE;
        MprPlaybackOn = 0;
        ReplayBroken = 0;
        ReplayPaused = 0;
        SprRecording = 0;
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        for (int i = 0; i < 2; ++i) {
            PlayerJoin join;
            join.PlayerId = uint8_t(i + 1);
            join.Type = PLAYER_LOCAL_AI;
            PlayerSlot* slot = AddPlayerSlot(*race, join);
            ASSERT_NE(slot, nullptr);
            slot->Car = &cars[i];
            // The recorder compares a car's inputs with the slot's LastControls and writes the
            // differences. Starting with both equal means that a controls record appears only for
            // an input the test itself changes.
            std::copy(std::begin(slot->LastControls), std::end(slot->LastControls),
                      cars[i].CarInputs);
        }
        PhysListSetCurrent(&list);
        screen.Running = 1;
        RaceScreen = &screen;
    }
    void TearDown() override
    {
        // The cars are fixture members declared after the record, so they are destroyed before it;
        // the slots must not keep pointers to them.
        for (int i = 0; i < race->PlayerCount; ++i)
            race->Slots[i].Car = nullptr;
        CurrentRace = nullptr;
        RaceScreen = nullptr;
        RaceScreenHooks.driversStep = nullptr;
        PhysListClearCurrent();
        SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame};
        SprRecording = 0;
        ReplayPaused = 0;
        GameMode = GAME_MODE_NONE;
    }
};

TEST_F(SimStepTest, OneChangedInputOfTwoCarsWritesOneRecordOfOneEntry)
{
    SprRecording = 1;
    race->StepCount = 1;  // no consistency record this step
    cars[1].CarInputs[CAR_INPUT_THROTTLE] = 0x1234;
    EXPECT_EQ(SimStep(screen, 2, 1), 0);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].slot, 1);
    const std::vector<uint8_t> expected = {0, 1, CAR_INPUT_THROTTLE, 0, 0x34, 0x12};
    EXPECT_EQ(written[0].record, expected);

    written.clear();
    EXPECT_EQ(SimStep(screen, 2, 1), 0);
    EXPECT_TRUE(written.empty()) << "the slot's copy is up to date";
}

TEST_F(SimStepTest, ScriptedDriversRunBeforeTheRecordOfTheSameStep)
{
    SprRecording = 1;
    race->StepCount = 1;
    // The hook changes an input that until now equalled its LastControls copy. If recording ran
    // before the drivers, it would find no difference in this single step and `order` would hold
    // only "drivers".
    RaceScreenHooks.driversStep = [](RaceScreenRec&) {
        order.push_back("drivers");
        CurrentRace->Slots[0].Car->CarInputs[CAR_INPUT_STEER] = 40000;
    };
    SimStep(screen, 2, 1);
    const std::vector<std::string> expected = {"drivers", "controls"};
    EXPECT_EQ(order, expected);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].slot, 0);
    EXPECT_EQ(race->StepCount, 2);
    EXPECT_EQ(screen.ScreenSteps, 1);
}

TEST_F(SimStepTest, ConsistencyRecordsEvery256Steps)
{
    SprRecording = 1;
    // No input changes here, so only checks are written. The steps run from 0 to 599 and the
    // multiples of 256 among them are 0, 256 and 512; the next would be 768.
    for (int i = 0; i < 600; ++i)
        SimStep(screen, 0, 2);
    std::vector<int32_t> steps;
    for (const Written& w : written)
        if (w.what == "check")
            steps.push_back(w.step);
    const std::vector<int32_t> expected = {0, 256, 512};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(race->StepCount, 600);
}

TEST_F(SimStepTest, ReplayEndAnswersOneAndLaterFramesDoNotStepAgain)
{
    GameMode = GAME_MODE_REPLAY;
    replayEndStep = 5;
    RaceStepFunction = SimStep;
    int answers = 0;
    // These five steps play counts 0 to 4; the sixth, at count 5, meets replayEndStep and answers
    // 1.
    for (int i = 0; i < 5; ++i)
        answers += SimStep(screen, 0, 2);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(SimStep(screen, 1, 1), 1) << "the step whose records ended";
    const int calls = playCalls;
    // Half a second of game time makes new steps due, so an unchanged playCalls shows that the end
    // holds them back, not a lack of elapsed time.
    GameTimeMs += 500;
    RaceScreenOfflineSteps(screen);
    EXPECT_EQ(playCalls, calls) << "the replay stands at its end until it restarts";
}

TEST_F(SimStepTest, EdgesOfTheStep)
{
    // Without a game mode the step answers 1 and counts nothing. Each condition is set back before
    // the next is tried, so every block shows the effect of one alone.
    GameMode = GAME_MODE_NONE;
    EXPECT_EQ(SimStep(screen, 2, 1), 1);
    EXPECT_EQ(race->StepCount, 0);

    GameMode = GAME_MODE_LIVE;
    ReplayBroken = 1;
    EXPECT_EQ(SimStep(screen, 2, 1), 0);
    EXPECT_EQ(race->StepCount, 0) << "a broken replay holds the counter";
    ReplayBroken = 0;

    screen.Running = 0;
    EXPECT_EQ(SimStep(screen, 0, 3), 0);
    EXPECT_EQ(race->StepCount, 1) << "a stopped session only counts";
    EXPECT_EQ(screen.ScreenSteps, 0);
}

TEST_F(SimStepTest, CountersCountDownTheInformationPanel)
{
    // The first countdown goes 2, 1, 0 and stays at 0 on the third call; the second starts at 0
    // and must not go negative.
    screen.InfoCountdown[0] = 2;
    screen.InfoCountdown[1] = 0;
    for (int i = 0; i < 3; ++i)
        StepCounters(screen);
    EXPECT_EQ(screen.InfoCountdown[0], 0);
    EXPECT_EQ(screen.InfoCountdown[1], 0);
    EXPECT_EQ(race->StepCount, 3);
    EXPECT_EQ(screen.ScreenSteps, 3);
}

class LookTest : public ::testing::Test {
protected:
    Car car;
    RaceScreenRec screen;
    RaceScreenSettings saved = RaceSettings;

    void SetUp() override
    {
        screen.ViewedCar = &car;
        RaceSettings.ButtonLook = 45.0f;
        RaceSettings.SteerLook = 1;
        RaceSettings.SteerLookAmount = 1.0f;
        RaceSettings.InstantLook = 1;
        car.SteerTarget = 0.2f;
    }
    void TearDown() override { RaceSettings = saved; }

    void Step(int request)
    {
        screen.LookRequest = request;
        UpdateLookDirection(screen, 0.5f);  // dt does not change the spring's step
    }
};

TEST_F(LookTest, InstantLookSnapsOnKeysAndSpringsWithSteerLook)
{
    const float side = 45.0f * 3.14159265f / 180.0f;
    Step(LOOK_NONE);
    // One spring step from rest: V = 0.2 x 500 x 0.01 = 1, A = 0.01.
    EXPECT_NEAR(screen.LookAngle, 0.01f, 1e-6f);
    Step(LOOK_LEFT);
    EXPECT_FLOAT_EQ(screen.LookAngle, side);
    EXPECT_FLOAT_EQ(screen.LookVelocity, 0.0f);
    Step(LOOK_NONE);
    EXPECT_FLOAT_EQ(screen.LookAngle, 0.2f) << "releasing snaps back (the key was held)";
    Step(LOOK_NONE);
    EXPECT_FLOAT_EQ(screen.LookAngle, 0.2f) << "at rest on the target the spring stays";
    // The spring now starts from rest at 0.2 with target 0: V = -0.2 x 500 x 0.01 = -1, so the
    // angle falls to about 0.19, between the two bounds below.
    car.SteerTarget = 0.0f;
    Step(LOOK_NONE);
    EXPECT_LT(screen.LookAngle, 0.2f);
    EXPECT_GT(screen.LookAngle, 0.0f) << "the spring moves, it does not snap";
}

TEST_F(LookTest, LookBackTurnsTheWayOfTheLastLook)
{
    // Dividing by 90 instead of 180 doubles the button angle: 45 degrees to the side become 90
    // degrees, about 1.571, for looking back.
    const float back = 45.0f * 3.14159265f / 90.0f;
    // Looking back takes its sign from the target left by the previous request, negative for right
    // and positive for left, so the order of these steps matters.
    Step(LOOK_RIGHT);
    Step(LOOK_BACK);
    EXPECT_FLOAT_EQ(screen.LookTarget, -back);
    EXPECT_FLOAT_EQ(screen.LookAngle, -back);
    Step(LOOK_LEFT);
    Step(LOOK_BACK);
    EXPECT_FLOAT_EQ(screen.LookTarget, back);
    Step(LOOK_REAR_VIEW);
    EXPECT_FLOAT_EQ(screen.LookTarget, 0.0f);
    Step(LOOK_BACK);
    EXPECT_FLOAT_EQ(screen.LookTarget, back) << "a zero target counts as positive";
}

TEST_F(LookTest, WithoutInstantLookTheSpringSettles)
{
    RaceSettings.InstantLook = 0;
    Step(LOOK_LEFT);
    // The first spring step gives V = 0.785 x 500 x 0.01 = 3.93 and an angle of about 0.039, while
    // a snap would already stand at 0.785.
    EXPECT_LT(screen.LookAngle, 0.1f);
    for (int i = 0; i < 200; ++i)
        Step(LOOK_LEFT);
    EXPECT_NEAR(screen.LookAngle, 45.0f * 3.14159265f / 180.0f, 1e-3f);
    screen.ViewedCar = nullptr;
    // A look to the right would pull the angle towards -0.785, so exact equality shows that it was
    // not touched at all.
    const float angle = screen.LookAngle;
    Step(LOOK_RIGHT);
    EXPECT_EQ(screen.LookAngle, angle) << "nothing without a viewed car";
}

}  // namespace
