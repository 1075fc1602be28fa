// The pit lane: the speeding table and its penalties, entry and exit, serving a stop-go,
// pit work stages and refuelling, blue and yellow flags and the toggle buttons, with the
// packets each step queues.
#include "race/carrace.h"
#include "race/pitlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/messages.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "pitscene.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "track/modelobject.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/worldscope.h"

namespace {

// The newest message line, or an empty string when there is none, so that "no message" can be
// compared like any other text.
std::string LastMessage()
{
    const int n = MessageLineCount();
    return n > 0 ? MessageLineText(n - 1) : "";
}

TEST(PitSpeeding, ZoneByte59Table)
{
    // In km/h, 16.5 and 16.66 m/s are 59.4 and about 59.98, both legal. 20 and 22.2 m/s are 72 and
    // about 79.9, the lower kind, and 23 m/s is 82.8, the higher one. In the last three laps the
    // kinds 1 and 3 become 5 and 6.
    struct Case {
        float speed;
        int lastThree;
        int kind;
    } cases[] = {
        {16.5f, 0, 0}, {16.66f, 0, 0}, {20.0f, 0, 1}, {22.2f, 0, 1},
        {23.0f, 0, 3}, {16.5f, 1, 0},  {20.0f, 1, 5}, {23.0f, 1, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PitSpeedingKind(c.speed, 59, c.lastThree), c.kind)
            << c.speed << " m/s, last three laps " << c.lastThree;
}

TEST(PitSpeeding, PenaltyByKindAndCurrentPenalty)
{
    // Rows: kind; columns: current penalty 0..6; -1 nothing.
    const int expected[4][7] = {
        {1, -1, 1, -1, 3, -1, -1},  // kind 1
        {3, 3, 3, -1, 3, 3, 3},     // kind 3
        {5, -1, 1, -1, 3, -1, -1},  // kind 5
        {6, 3, 3, -1, 3, 6, -1},    // kind 6
    };
    // Maps the table rows to kinds, as 2 and 4 do not occur. Kind 1 on top of penalty 4 is row 0,
    // column 4, which gives 3; kind 3 on top of penalty 3 gives nothing.
    const int kinds[4] = {1, 3, 5, 6};
    for (int k = 0; k < 4; ++k)
        for (int current = 0; current <= 6; ++current)
            EXPECT_EQ(PitSpeedingPenalty(kinds[k], current), expected[k][current])
                << "kind " << kinds[k] << " current " << current;
    // Kinds 1 and 5 weigh the same, as do 3 and 6: the last three laps change the penalty, not the
    // severity.
    EXPECT_EQ(PitSpeedingSeverity(1), 1);
    EXPECT_EQ(PitSpeedingSeverity(5), 1);
    EXPECT_EQ(PitSpeedingSeverity(3), 2);
    EXPECT_EQ(PitSpeedingSeverity(6), 2);
    EXPECT_EQ(PitSpeedingSeverity(0), 0);
}

TEST(PitWork, StageDurationsAndOrder)
{
    // Entry 0 is a filler, so that a stage number indexes the table directly. There are 100 steps
    // to a second: stage 15 takes 12 seconds, or 1200 steps.
    const int seconds[17] = {0, 1, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 3, 6, 12, 3};
    for (int stage = 1; stage <= 16; ++stage)
        EXPECT_EQ(PitStageSteps(stage), seconds[stage] * 100) << "stage " << stage;
    // Bit n asks for stage n, here 1, 5 and 15. The next stage is the lowest set bit above the
    // current one, and refuelling follows when none is left, even with all bits set after stage
    // 16.
    const uint32_t work = 2 | (1u << 5) | (1u << 15);
    EXPECT_EQ(PitNextStage(work, 1), 5);
    EXPECT_EQ(PitNextStage(work, 5), 15);
    EXPECT_EQ(PitNextStage(work, 15), PIT_STAGE_REFUEL);
    EXPECT_EQ(PitNextStage(0xFFFFFFFFu, 16), PIT_STAGE_REFUEL);
}

// The tests drive the pit lane one step at a time and check the packets it queues. Of(n) picks out
// the queued packets whose first byte is n.
class PitLaneTest : public PitScene {
protected:
    void SetUp() override
    {
        PitScene::SetUp();
        ClearMessages();
    }

    // One step is 0.01 s, so 100 calls stand for one second.
    void Step() { UpdatePitLane(&car, player, 0.01f, 0); }
    // Only y changes between tests. In this scene -15 is inside the lane, 1 is close enough to the
    // box to stop, and 30 is outside the lane.
    void Place(float y) { car.Pos = {0, FxFromFloat(y), 0}; }
};

TEST_F(PitLaneTest, SpeedingGivesOnePenaltyPerSeverityAndVisit)
{
    Place(-15.0f);
    car.Speed = 16.5f;
    Step();
    EXPECT_EQ(car.PitState, PIT_IN_LANE);
    EXPECT_TRUE(Of(66).empty()) << "16.5 m/s is legal";

    car.Speed = 20.0f;
    Step();
    ASSERT_EQ(Of(66).size(), 1u);
    EXPECT_EQ(Of(66)[0], (Packet{66, 7, PENALTY_DT_ISSUED, PENREASON_SPEEDING}));
    RaceOf(car).PenaltyState = PENALTY_DT_ISSUED;  // as the penalty packet's handler sets it

    Step();
    EXPECT_EQ(Of(66).size(), 1u) << "an equal severity in the same visit gives nothing more";
    // 20 m/s was severity 1 and 23 m/s is severity 2, so the same visit may bring a second,
    // heavier penalty.
    car.Speed = 23.0f;
    Step();
    ASSERT_EQ(Of(66).size(), 2u);
    EXPECT_EQ(Of(66)[1], (Packet{66, 7, PENALTY_SG_ISSUED, PENREASON_SPEEDING}));
}

TEST_F(PitLaneTest, LastThreeLapsGiveTimePenalties)
{
    // These speeds are kinds 5 and 6 in the last three laps, which without a current penalty give
    // 30 and 45 seconds.
    struct Case {
        float speed;
        int penalty;
    } cases[] = {{20.0f, PENALTY_30_SECONDS}, {23.0f, PENALTY_45_SECONDS}};
    for (const Case& c : cases) {
        Queued().clear();
        // Put back outside, so that the next step is a new entry and the severity already punished
        // in the last case does not count.
        car.PitState = PIT_OUTSIDE;
        RaceOf(car).StartPenaltyKind = 0;
        RaceOf(car).PenaltyState = 0;
        RaceOf(car).LapsReported = 7;  // ten laps: 7, 8 and 9 reported are the last three
        Place(-15.0f);
        car.Speed = c.speed;
        Step();
        ASSERT_EQ(Of(66).size(), 1u) << c.speed;
        EXPECT_EQ(Of(66)[0], (Packet{66, 7, uint8_t(c.penalty), PENREASON_SPEEDING})) << c.speed;
    }
}

TEST_F(PitLaneTest, EntryMessagesAndExitMessageCode)
{
    // The code tells the other side why the car came in: 2, 3 and 4 for the three drive-through
    // and stop-go states, and 1 for a time penalty, which is not served in the lane and so shows
    // no message.
    struct Case {
        int penalty;
        int code;
        int state;
        const char* message;
    } cases[] = {
        {PENALTY_DT_ISSUED, 2, PIT_SERVING, "ENTERED the pit lane for no purpose"},
        {PENALTY_DT_SERVE, 3, PIT_SERVING, "ENTERED the pit lane for drive-through penalty"},
        {PENALTY_SG_SERVE, 4, PIT_SERVING, "ENTERED the pit lane for stop-go penalty"},
        {PENALTY_30_SECONDS, 1, PIT_IN_LANE, ""},
    };
    for (const Case& c : cases) {
        ClearMessages();
        // Drops what is kept per car, so that nothing from the previous case, such as its message
        // countdown, carries over.
        ClearPitStates();
        Queued().clear();
        car.PitState = PIT_OUTSIDE;
        RaceOf(car).PenaltyState = uint8_t(c.penalty);
        Place(-15.0f);
        // 36 km/h, well within the limit, so that no speeding penalty gets mixed in.
        car.Speed = 10.0f;
        Step();
        EXPECT_EQ(car.PitState, c.state) << c.penalty;
        EXPECT_EQ(LastMessage(), c.message) << c.penalty;
        // Starts at 1 because the entry step above is already the first of the PIT_MESSAGE_STEPS.
        for (int i = 1; i < PIT_MESSAGE_STEPS; ++i)
            Step();
        ASSERT_EQ(Of(77).size(), 1u) << "the message code goes out after 250 steps";
        EXPECT_EQ(Of(77)[0], (Packet{77, 7, uint8_t(c.code), 0}));
    }
    // Leaving with a drive-through to serve: served.
    Queued().clear();
    RaceOf(car).PenaltyState = PENALTY_DT_SERVE;
    // The car is still in the lane from the last case, so this position makes the next step an
    // exit. The penalty packet with 0 and 0 clears the drive-through.
    Place(30.0f);
    Step();
    EXPECT_EQ(car.PitState, PIT_OUTSIDE);
    ASSERT_EQ(Of(66).size(), 1u);
    EXPECT_EQ(Of(66)[0], (Packet{66, 7, 0, 0}));
}

TEST_F(PitLaneTest, StopGoCountsFromTenSeconds)
{
    // At 0.01 s a step, 999 steps are 9.99 seconds, one step short, so the stop-go is issued again
    // with a reason. 1000 steps are exactly ten seconds and clear it.
    struct Case {
        int steps;
        Packet penalty;
    } cases[] = {
        {999, {66, 7, PENALTY_SG_ISSUED, PENREASON_STOP_SHORT}},
        {1000, {66, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        ClearPitStates();
        Queued().clear();
        car.PitHold = 0;
        car.PitState = PIT_SERVING;
        RaceOf(car).PenaltyState = PENALTY_SG_SERVE;
        car.Speed = 0.0f;
        car.Stopped = 1;
        // Past the first 2000 steps, during which a stop in the box does not count.
        car.StepCount = 3000;
        Place(1.0f);
        Step();
        ASSERT_EQ(car.PitHold, 1) << c.steps;
        EXPECT_EQ(car.PitState, PIT_DONE);
        // The length of the stop is the difference between two step counts, not the number of
        // update calls, so moving the counter on by hand is enough.
        car.StepCount += c.steps;
        // Moving off is what ends the hold; the next step queues the stop's packet and decides on
        // the penalty.
        car.Stopped = 0;
        Step();
        EXPECT_EQ(car.PitHold, 0);
        ASSERT_EQ(Of(76).size(), 1u);
        const Packet done = Of(76)[0];
        EXPECT_EQ(done.size(), 8u);
        // Bytes 4 and 5 hold the length in steps, low byte first: 999 is 0x03E7, sent as 0xE7 and
        // 0x03.
        EXPECT_EQ(done[4] | (done[5] << 8), c.steps);
        ASSERT_EQ(Of(66).size(), 1u) << c.steps;
        EXPECT_EQ(Of(66)[0], c.penalty) << c.steps;
    }
}

// After the work the hold lasts while the car stands upright in its box, until it moves off;
// a car turned on its roof in the box (run into while it stood there) is let go at once, so
// that it can be put back on its wheels.
TEST_F(PitLaneTest, ACarOnItsRoofInItsBoxIsLetGoOnceTheWorkIsDone)
{
    car.Stopped = 1;
    car.StepCount = 5000;
    Place(1.0f);
    car.PitState = PIT_DONE;
    car.PitHold = PIT_STAGE_REFUEL;
    Step();
    EXPECT_EQ(car.PitHold, PIT_STAGE_REFUEL);  // upright and at rest: still held
    // The car's up axis now points mostly downwards. Stopped is still 1, so only the orientation
    // can end the hold.
    car.Orient.m[2][2] = -0.8f;
    Step();
    EXPECT_EQ(car.PitHold, 0);
    // Being let go this way reports the end of the stop just as driving off does.
    EXPECT_EQ(Of(76).size(), 1u);
}

TEST_F(PitLaneTest, NoStopBeforeTwoThousandStepsOrAwayFromTheBox)
{
    car.Stopped = 1;
    car.PitState = PIT_IN_LANE;
    // The limit itself is still too early: 2000 steps give no stop, 2001 do.
    car.StepCount = 2000;
    Place(1.0f);
    Step();
    EXPECT_EQ(car.PitHold, 0);
    car.StepCount = 2001;
    // Now late enough but too far from the box. The reach ends somewhere between the 2.4 tested
    // below and this 2.6.
    Place(2.6f);
    Step();
    EXPECT_EQ(car.PitHold, 0);
    Place(2.4f);
    Step();
    EXPECT_EQ(car.PitHold, 1);
    EXPECT_EQ(car.PitState, PIT_WORKING);
}

TEST_F(PitLaneTest, RefuellingRunsAtTheClassRate)
{
    car.ClassIndex = 4;
    car.Stopped = 1;
    car.PitState = PIT_WORKING;
    car.StepCount = 5000;
    car.Fuel = 10.0f;
    Place(1.0f);
    PitCarState* s = PitStateOf(&car);
    s->WorkFlags = 2 | PIT_WORK_REFUEL;
    s->RefuelTarget = 12.0f;
    car.PitHold = PIT_STAGE_REFUEL;
    const float rate = CarClassTable[4].refuelRate;
    // The rate is a divisor below, and with a rate of 0 the tank would never fill.
    ASSERT_GT(rate, 0.0f);
    int steps = 0;
    // The step limit keeps the test from running forever if the car never reaches PIT_DONE.
    while (car.PitState != PIT_DONE && steps < 100000) {
        Step();
        ++steps;
    }
    // Two litres are missing and each step adds rate * 0.01. A rate of 2 litres a second, for
    // example, would need 2 / 0.02 = 100 steps. One step of tolerance covers rounding in the sums.
    const int expected = int(std::ceil(2.0f / (rate * 0.01f)));
    EXPECT_NEAR(steps, expected, 1);
    // Exactly the target: the last step must not overshoot it, whatever the rate.
    EXPECT_EQ(car.Fuel, 12.0f);
    EXPECT_EQ(LastMessage(), "Finished refuelling : 12.0 litres");
}

TEST_F(PitLaneTest, BlueFlagRaisedAndLowered)
{
    // The flag does not go up at the first sight of a car behind; five steps in a row are enough
    // and queue a single packet.
    for (int i = 0; i < 5; ++i)
        BlueFlagStep(&car, player, 9);
    ASSERT_EQ(Of(70).size(), 1u);
    // 129 is the blue flag's 1 with 128 added for raised; lowering sends the plain 1. The last
    // byte is the car behind, or 0.
    EXPECT_EQ(Of(70)[0], (Packet{70, 7, 129, 9}));
    BlueFlagStep(&car, player, 9);
    BlueFlagStep(&car, player, 9);
    BlueFlagStep(&car, player, 9);
    EXPECT_EQ(Of(70).size(), 1u) << "the same car behind is reported once";
    // With the flag already up, another car behind is reported in the very next step, without a
    // new count.
    BlueFlagStep(&car, player, 11);
    ASSERT_EQ(Of(70).size(), 2u);
    EXPECT_EQ(Of(70)[1], (Packet{70, 7, 129, 11}));
    // Four steps without a car behind keep the flag up, and the fifth lowers it, so a short gap
    // does not make it flicker.
    for (int i = 0; i < 4; ++i)
        BlueFlagStep(&car, player, 0);
    EXPECT_EQ(Of(70).size(), 2u);
    BlueFlagStep(&car, player, 0);
    ASSERT_EQ(Of(70).size(), 3u);
    EXPECT_EQ(Of(70)[2], (Packet{70, 7, 1, 0}));
}

TEST_F(PitLaneTest, YellowFlagRaisedAndLowered)
{
    YellowFlagStep(&car, player, 1);
    YellowFlagStep(&car, player, 1);
    EXPECT_TRUE(Of(70).empty());
    // Two steps were not enough. After these three more there is one packet, so the flag is raised
    // once and not repeated.
    YellowFlagStep(&car, player, 1);
    YellowFlagStep(&car, player, 1);
    YellowFlagStep(&car, player, 1);
    ASSERT_EQ(Of(70).size(), 1u);
    EXPECT_EQ(Of(70)[0], (Packet{70, 7, 130, 0}));
    // The yellow flag is quicker to fall than the blue one: two clear steps keep it and the third
    // lowers it.
    for (int i = 0; i < 2; ++i)
        YellowFlagStep(&car, player, 0);
    EXPECT_EQ(Of(70).size(), 1u);
    YellowFlagStep(&car, player, 0);
    ASSERT_EQ(Of(70).size(), 2u);
    EXPECT_EQ(Of(70)[1], (Packet{70, 7, 2, 0}));
}

TEST_F(PitLaneTest, RecordsOfCarsThatLeftAreTakenBack)
{
    // A mark on the record: if the record were taken back and given out again, the counter would
    // no longer be 3.
    PitStateOf(&car)->BlueCounter = 3;
    // Records are looked up by the car's address, so the vector is made at full size and 80
    // different cars ask for one while none of them is in the race.
    std::vector<Car> gone(80);
    for (Car& c : gone)
        ASSERT_NE(PitStateOf(&c), nullptr)
            << "a full table takes back a record of a car not in the race";
    ASSERT_NE(PitStateOf(&car), nullptr);
    EXPECT_EQ(PitStateOf(&car)->BlueCounter, 3) << "the race's own car keeps its record";
}

TEST_F(PitLaneTest, ToggleButtons)
{
    // An input is a single press: CarToggleRequests sets it back to 0 even when the car lacks the
    // equipment, so each press below has to be set again.
    car.CarInputs[CAR_INPUT_PIT_LIMITER] = 1;
    CarToggleRequests(&car);
    EXPECT_EQ(LastMessage(), "This car does not have a pit lane speed limiter");
    EXPECT_EQ(car.CarInputs[CAR_INPUT_PIT_LIMITER], 0);
    car.CarFlags |= CARF_PIT_LIMITER;
    car.CarInputs[CAR_INPUT_PIT_LIMITER] = 1;
    CarToggleRequests(&car);
    // The first press sets the limiter to 59 and the second sets it back to 0.
    EXPECT_EQ(car.PitLimiterKmh, 59);
    car.CarInputs[CAR_INPUT_PIT_LIMITER] = 1;
    CarToggleRequests(&car);
    EXPECT_EQ(car.PitLimiterKmh, 0);

    car.CarInputs[CAR_INPUT_TC] = 1;
    CarToggleRequests(&car);
    EXPECT_EQ(LastMessage(), "This car does not have traction control");
    car.AssistFlags |= ASSIST_TC;
    // A value left on one wheel by traction control. Switching the control off has to clear it, or
    // the wheel would go on being braked.
    car.WheelBrakeAdd[2] = 40;
    car.CarInputs[CAR_INPUT_TC] = 1;
    CarToggleRequests(&car);
    EXPECT_EQ(car.TcOff, 1);
    EXPECT_EQ(car.WheelBrakeAdd[2], 0);

    car.CarInputs[CAR_INPUT_HEADLIGHTS] = 1;
    // The input is one higher than the mode it selects, so 3 gives mode 2; 0 is left to mean no
    // request.
    car.CarInputs[CAR_INPUT_INDICATOR] = 3;
    CarToggleRequests(&car);
    EXPECT_EQ(car.Headlights, 1);
    EXPECT_EQ(car.IndicatorMode, 2);
}

}  // namespace
